/*
 * Keeps one percentage in a small JSON file. load narrows in stages, from a size-capped read
 * through parse to the list of accepted sizes, and a failure at any stage gives DEFAULT_SIZE
 * instead of an error. save writes the percent as given and returns a displayable message at the
 * first step that fails, so a caller must pass an accepted size for load to give it back.
 */
#include "user/interface.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "norve/utils/files.hpp"

namespace interface {

namespace {

constexpr std::array<uint16_t, 4> ACCEPTED_SIZES = {75, 100, 125, 150};
// The file holds a dozen bytes; anything much larger is not ours.
constexpr uint64_t MAX_FILE_BYTES = 64 * 1024;

std::optional<uint16_t> as_size(const nlohmann::json& value) {
    if (!value.is_number_unsigned()) return std::nullopt;  // negative and fractional numbers fail
    const auto number = value.get<uint64_t>();
    // Checked before the cast, which would wrap: 65636 would turn into 100 and pass for an
    // accepted size.
    if (number > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(number);
}

std::string message(const std::string& reason) { return fmt::format("The interface size could not be saved: {}", reason); }

}  // namespace

std::optional<Saved> parse(const std::string& text) {
    // A second "size" member is an error, which the plain parser would hide by keeping one.
    int size_members = 0;
    // Keys of the outermost object arrive at depth 1, so the inner "size" of
    // {"a":{"size":1},"size":125} is not counted. Returning true keeps each parsed value in the
    // document.
    const auto count_sizes = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed == "size") ++size_members;
        return true;
    };
    // The false turns exceptions off; malformed text gives a discarded document instead.
    const auto document = nlohmann::json::parse(text, count_sizes, false);
    if (document.is_discarded()) return std::nullopt;
    if (document.is_array()) {
        if (document.size() != 1) return std::nullopt;
        if (auto size = as_size(document[0])) return Saved{*size};
        return std::nullopt;
    }
    // A count of one also guarantees that at("size") below finds its member and does not throw.
    if (!document.is_object() || size_members != 1) return std::nullopt;
    if (auto size = as_size(document.at("size"))) return Saved{*size};
    return std::nullopt;
}

uint16_t load(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return DEFAULT_SIZE;
    const auto bytes = norve_utils::files::read_regular_file(*folder / FILE_NAME, MAX_FILE_BYTES);
    const auto* content = std::get_if<norve_utils::files::Bytes>(&bytes);
    if (content == nullptr) return DEFAULT_SIZE;
    const auto saved = parse(std::string(content->begin(), content->end()));
    if (!saved) return DEFAULT_SIZE;
    // parse accepts any 16-bit number, so a well-formed 110 is turned down here and loads as 100.
    for (uint16_t accepted : ACCEPTED_SIZES) {
        if (saved->size == accepted) return accepted;
    }
    return DEFAULT_SIZE;
}

std::optional<std::string> save(const std::filesystem::path& folder, uint16_t percent) {
    const std::string text = nlohmann::json{{"size", percent}}.dump();
    if (auto error = norve_utils::files::create_folders(folder)) return message(error->about(folder));
    const auto path = folder / FILE_NAME;
    const auto failed = [&](int code) { return message(norve_utils::files::Error{std::strerror(code), code}.about(path)); };
    // Asked before the open, because O_TRUNC empties the file as soon as the open succeeds.
    if (auto refused = norve_utils::files::check_writable(path)) return message(refused->about(path));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failed(errno);
    size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from done; a call interrupted
    // by a signal is repeated.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before the close, which may overwrite errno.
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return failed(errno);
    return std::nullopt;
}

}  // namespace interface

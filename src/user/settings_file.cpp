/*
 * Reads and writes whole text files, turning system failures into std::error_code. read_text
 * checks size and file type first and the encoding last. write_in_place keeps the existing file
 * and goes through write_file and write_all, while write_replacing leaves the work to the shared
 * replace_file.
 */
#include "user/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "norve/core/custom_state.hpp"
#include "norve/utils/files.hpp"

namespace settings_file {

namespace {

// Call it straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Owns one descriptor; closing reports its own error so a late write failure is not lost.
struct Fd {
    // A negative value means nothing is owned, and the destructor then does nothing.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // The member is cleared before the system call so that the destructor cannot close the same
    // number again, when it may already belong to another file.
    std::error_code close() {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0 ? std::error_code{} : last_error();
    }
};

// Drops the written part from the front of the view until nothing is left, so short writes simply
// continue.
std::error_code write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        text.remove_prefix(size_t(n));
    }
    return {};
}

std::error_code write_file(const std::filesystem::path& path, std::string_view text, int extra_flags) {
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_flags, 0666)};
    if (file.fd < 0) return last_error();
    // The error is already a value here, so the close in the destructor cannot disturb it.
    if (auto error = write_all(file.fd, text)) return error;
    return file.close();
}

}  // namespace

std::optional<std::string> read_text(const std::filesystem::path& path) {
    auto read = norve_utils::files::read_regular_file(path, MAX_BYTES);
    auto* bytes = std::get_if<norve_utils::files::Bytes>(&read);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!norve_core::custom_state::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::error_code create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    return error;
}

std::error_code write_in_place(const std::filesystem::path& path, std::string_view text) {
    // A file made read-only stays as it is, for root too (the shared writers' rule).
    if (auto refused = norve_utils::files::check_writable(path)) return {refused->code, std::generic_category()};
    return write_file(path, text, 0);
}

std::error_code write_replacing(const std::filesystem::path& path, std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (auto error = norve_utils::files::replace_file(path, bytes))
        return {error->code, std::generic_category()};
    return {};
}

}  // namespace settings_file

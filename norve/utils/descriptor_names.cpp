#include "norve/utils/descriptor_names.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "norve/utils/links.hpp"

namespace norve_utils::files {

namespace {

bool decimal_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The standard streams by the names the system gives them.
struct StreamName {
    std::string_view path;
    int descriptor;
};
constexpr StreamName STREAM_NAMES[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
// Folders whose entries are the open descriptors of the process that looks at them.
constexpr std::string_view DESCRIPTOR_FOLDERS[] = {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"};
std::optional<int> descriptor_number(std::string_view text) {
    if (!decimal_digits(text) || text.size() > 9) return std::nullopt;
    return std::stoi(std::string(text));
}

// Whether a folder, its links resolved, is this process's descriptor folder or one of its
// threads' (/proc/<id>/fd, /proc/<id>/task/<thread>/fd).
bool is_own_descriptor_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::string real = std::filesystem::canonical(folder.empty() ? "." : folder, ec).string();
    if (ec) return false;
    const std::string process = fmt::format("/proc/{}", ::getpid());
    if (real == process + "/fd") return true;
    const std::string tasks = process + "/task/";
    return real.starts_with(tasks) && real.ends_with("/fd") && real.size() > tasks.size() + 3 &&
           decimal_digits(std::string_view(real).substr(tasks.size(), real.size() - tasks.size() - 3));
}

// The descriptor one path names as it is spelt, or as the folder it lies in resolves.
std::optional<int> descriptor_at(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    for (const auto& stream : STREAM_NAMES)
        if (normal == stream.path) return stream.descriptor;
    const auto number = descriptor_number(normal.filename().native());
    if (!number) return std::nullopt;
    for (const auto folder : DESCRIPTOR_FOLDERS)
        if (normal.parent_path() == folder) return number;
    if (is_own_descriptor_folder(path.parent_path())) return number;
    return std::nullopt;
}

}  // namespace

std::optional<int> named_descriptor(const std::filesystem::path& path) {
    if (path == "-") return STDOUT_FILENO;
    std::filesystem::path at = path;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (const auto descriptor = descriptor_at(at)) return descriptor;
        const auto next = link_step(at);
        if (!next) return std::nullopt;
        at = *next;
    }
    return std::nullopt;
}

bool writes_into(const std::filesystem::path& path, int descriptor) {
    struct stat theirs {}, ours {};
    if (::fstat(descriptor, &theirs) != 0) return false;
    if (const auto named = named_descriptor(path)) {
        if (::fstat(*named, &ours) != 0) return false;
    } else if (::stat(path.c_str(), &ours) != 0 || S_ISREG(ours.st_mode) || S_ISDIR(ours.st_mode)) {
        return false;  // a file is replaced: whatever has the old one open keeps the old one
    }
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

}  // namespace norve_utils::files

#include "norve/utils/links.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace norve_utils::files {

std::optional<std::filesystem::path> link_step(const std::filesystem::path& at) {
    std::error_code ec;
    const auto next = std::filesystem::read_symlink(at, ec);
    if (ec) return std::nullopt;
    return next.is_absolute() ? next : at.parent_path() / next;
}

std::optional<std::filesystem::path> file_behind_link(const std::filesystem::path& path) {
    struct stat link {}, named {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
    std::error_code ec;
    auto file = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> missing_file_behind_link(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    // Something at the end of the chain, or a loop (ELOOP), is no missing file.
    if (::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return std::nullopt;
    std::filesystem::path at = path;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        const auto next = link_step(at);
        if (!next) break;
        at = *next;
    }
    const auto name = at.filename();
    if (name.empty() || name == "." || name == ".." || ::lstat(at.c_str(), &info) == 0) return std::nullopt;
    std::error_code ec;
    const auto folder = std::filesystem::canonical(at.parent_path().empty() ? "." : at.parent_path(), ec);
    if (!ec) return folder / name;
    // Its folder is missing: named by what exists of it, links resolved, and the rest as
    // spelt. Spelt "missing/../x", the rest would fold into a folder that may exist though
    // the link does not reach it; such a file keeps the spelling the link gives it.
    auto shown = std::filesystem::weakly_canonical(at, ec);
    if (ec || std::filesystem::exists(shown.parent_path(), ec)) return at;
    return shown;
}

}  // namespace norve_utils::files

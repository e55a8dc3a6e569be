#include "norve/utils/renaming.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <iterator>

#include <fmt/format.h>

#include "norve/utils/file_system_seam.hpp"

namespace norve_utils::files {

namespace test_seam {

SystemCalls& system_calls() {
    static SystemCalls calls{::renameat2, ::linkat};
    return calls;
}

}  // namespace test_seam

namespace {

// Errors of renameat2's RENAME_NOREPLACE that say the file system lacks the flag (NFS, FUSE
// file systems without rename2), not that this rename failed; and those of link that say the
// object cannot be linked there (a folder, a file system without hard links, a file the
// system's protected_hardlinks keeps us from linking).
constexpr int NO_RENAME2[] = {EINVAL, ENOSYS, EOPNOTSUPP};
constexpr int NO_LINK[] = {EPERM, ENOSYS, EOPNOTSUPP};

bool same_object(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat one {}, other {};
    return ::lstat(a.c_str(), &one) == 0 && ::lstat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const test_seam::SystemCalls& calls = test_seam::system_calls();
    if (calls.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (std::ranges::find(NO_RENAME2, errno) == std::end(NO_RENAME2)) return errno;
    const bool linked = calls.linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
    const int link_error = errno;
    // An NFS server may answer a link it made with an error (a retried request whose first
    // answer was lost): the new name naming the same object says it was made.
    if (linked || same_object(from, to)) {
        // The old name goes, unless another writer put something else there meantime.
        if (same_object(from, to) && ::unlink(from.c_str()) != 0) {
            const int code = errno;
            ::unlink(to.c_str());
            return code;
        }
        return 0;
    }
    if (std::ranges::find(NO_LINK, link_error) == std::end(NO_LINK)) return link_error;
    struct stat what {};
    if (::lstat(from.c_str(), &what) != 0) return errno;
    const bool folder = S_ISDIR(what.st_mode);  // a folder may replace only an empty folder
    const int claim = folder ? ::mkdir(to.c_str(), 0700)
                             : ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    if (!folder) ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int code = errno;
    if (folder) ::rmdir(to.c_str());
    else ::unlink(to.c_str());
    return code;
}

std::variant<std::filesystem::path, Error> move_aside(const std::filesystem::path& path, std::string_view label) {
    for (int n = 1; n <= MAX_ASIDE_NAMES; ++n) {
        std::filesystem::path aside = path;
        aside += n == 1 ? fmt::format(".{}", label) : fmt::format(".{}-{}", label, n);
        const int code = rename_without_replacing(path, aside);
        if (code == 0) return aside;
        if (code != EEXIST) return os_error(code);
    }
    return os_error(EEXIST);
}

}  // namespace norve_utils::files

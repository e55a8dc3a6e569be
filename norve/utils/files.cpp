/*
 * Wraps the system's calls for reading, appending, syncing and making folders, and compares paths
 * component by component. Reading and appending hold their descriptor in a small owner, so an
 * early return closes it after the error has been taken from errno. Making folders also records
 * each new one with the interruption registry.
 */
#include "norve/utils/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "norve/utils/interruption.hpp"

namespace norve_utils::files {

namespace {

// Closes its descriptor on leaving the scope; -1 means there is nothing to close. Keep one owner
// per descriptor, as a copy would close the same number twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // a write that takes nothing would be retried for ever
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void sync_folder(const std::filesystem::path& folder) {
    // An empty folder, as the parent of a bare file name is, means the current one.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return os_error(errno);
    struct stat info {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0) return os_error(errno);
    if (!S_ISREG(info.st_mode)) return os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<uint64_t>(info.st_size) > max_size) return os_error(EFBIG);
    // The size is fixed here: bytes appended during the read are left out, and a file cut from 100
    // to 60 bytes gives what was read before its end.
    Bytes bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;  // the file shrank while we read it
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<Error> append_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    Fd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (file.fd < 0) return os_error(errno);
    if (!write_all(file.fd, bytes)) return os_error(errno);
    // The owner lets go first, so that its destructor does not close the number again. The close
    // is checked because some file systems report a failed write only then.
    if (::close(std::exchange(file.fd, -1)) != 0) return os_error(errno);
    return std::nullopt;
}


std::optional<Error> create_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
    // The root is its own parent, so without the second test the recursion would not end there.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto error = create_folders(folder.parent_path())) return error;
    }
    // A folder made here goes again when a quit signal ends the program while it is empty.
    const auto slot = interruption::begin(interruption::Kind::Folder, folder);
    if (::mkdir(folder.c_str(), 0777) != 0) {
        // Saved before end() and the later calls can change errno.
        const int code = errno;
        interruption::end(slot);
        // Something already has the name, perhaps a folder another process just made, or "a/b/"
        // after the recursion made "a/b". The slot is already given back, so the handler does not
        // remove it.
        if (code != EEXIST) return os_error(code);
    } else {
        // The slot is not ended on success, which leaves the folder to the handler after this
        // returns.
        interruption::made(slot);
    }
    // Catches a name taken by something other than a folder.
    if (!std::filesystem::is_directory(folder, ec)) return os_error(ENOTDIR);
    return std::nullopt;
}

namespace {
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        // "a/b/" ends in an empty component, dropped here; "." and ".." are kept as spelt, and no
        // link is resolved.
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}
}  // namespace

std::optional<std::filesystem::path> rest_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder) {
    const auto whole = components(path);
    const auto prefix = components(folder);
    if (prefix.size() > whole.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Whole names are compared, so "a/bc" is not below "a/b", while "a/b/c/d" below "a/b"
        // leaves "c/d".
        if (whole[i] != prefix[i]) return std::nullopt;
    }
    std::filesystem::path rest;
    for (size_t i = prefix.size(); i < whole.size(); ++i) rest /= whole[i];
    return rest;
}

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

std::optional<Error> folder_unlistable(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return os_error(errno);
    ::closedir(listing);
    return std::nullopt;
}

}  // namespace norve_utils::files

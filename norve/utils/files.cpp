#include "norve/utils/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>  // renameat2
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include <fmt/format.h>

namespace norve_utils::files {

namespace {

Error os_error(int code) { return Error{std::strerror(code), code}; }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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

}  // namespace

SystemCalls& system_calls() {
    static SystemCalls calls{::renameat2, ::linkat};
    return calls;
}

std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return os_error(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return os_error(errno);
    if (!S_ISREG(info.st_mode)) return os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<uint64_t>(info.st_size) > max_size) return os_error(EFBIG);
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

namespace {

// Writes are gathered into blocks of this size before they reach the file.
constexpr size_t WRITE_BUFFER_BYTES = 64 * 1024;
// Longest file name most file systems take; a temporary name is cut to fit it.
constexpr size_t MAX_NAME_BYTES = 255;
// Tries at a unique temporary name before giving up: a name is taken only by a leftover
// of a dead writer whose process id came round again, by a writer on another machine
// that shares the folder, or by something planted there.
constexpr int TEMPORARY_NAME_TRIES = 64;
constexpr std::string_view TEMPORARY_SUFFIX = ".saving";

// A temporary older than this belongs to no live writer and is removed. Process ids cannot
// tell: the folder may be shared with other machines (a network drive, a synced folder) or
// with containers, whose writers' ids mean nothing here, so a leftover goes by its age
// alone. A writer fills its temporary in moments (a preset or a settings file in
// milliseconds; a render touches it with every block it writes), so a day leaves room for a
// stalled writer and for clocks of machines that disagree by hours. A writer whose
// temporary went anyway fails its rename and reports it; its target is left as it was.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::hours(24);

// The part of a temporary's name that stands for its target: the target's name, cut so that
// the whole name, with a suffix of suffix_bytes after it, still fits MAX_NAME_BYTES.
std::string_view temporary_stem(std::string_view target_name, size_t suffix_bytes) {
    return target_name.substr(0, MAX_NAME_BYTES - 1 - suffix_bytes);
}

// ".<target name>.<process id>-<counter>.saving", the target name cut so that a target
// whose name is already near the limit still gets a sibling.
std::string unique_temporary_name(const std::filesystem::path& target) {
    static std::atomic<uint64_t> counter{0};
    const std::string suffix =
        fmt::format(".{}-{}{}", ::getpid(), counter.fetch_add(1, std::memory_order_relaxed), TEMPORARY_SUFFIX);
    const std::string name = target.filename().string();
    return fmt::format(".{}{}", temporary_stem(name, suffix.size()), suffix);
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name unique_temporary_name gives, taken apart: the stem and the length of what follows it.
struct TemporaryName {
    std::string_view stem;
    size_t suffix_bytes;

    // Whether a writer of the named file would have made this name.
    bool of(std::string_view target_name) const { return stem == temporary_stem(target_name, suffix_bytes); }
};

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(TEMPORARY_SUFFIX)) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - TEMPORARY_SUFFIX.size());
    const size_t dot = rest.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
    const std::string_view serial = rest.substr(dot + 1);
    const size_t dash = serial.find('-');
    if (dash == std::string_view::npos || !all_digits(serial.substr(0, dash)) || !all_digits(serial.substr(dash + 1)))
        return std::nullopt;
    return TemporaryName{rest.substr(1, dot - 1), name.size() - dot};
}

// The names of the temporaries in the folder that `ours` claims and that are STALE_TEMPORARY_AGE
// old: only regular files of the temporaries' naming, never a link or a folder. None for a
// folder that cannot be listed.
template <class Ours>
std::vector<std::string> stale_temporaries(const std::filesystem::path& folder, const Ours& ours) {
    const auto oldest_live = std::chrono::system_clock::now() - STALE_TEMPORARY_AGE;
    std::vector<std::string> found;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return found;
    const int folder_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const auto name = parse_temporary_name(entry->d_name);
        if (!name || !ours(*name)) continue;
        struct stat info {};
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) < oldest_live) found.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return found;
}

// Removes a temporary that stale_temporaries found, when it still is one: what stands under
// the name now is looked at again, as it may have changed since the folder was listed.
void remove_stale_temporary(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path path = folder / name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) <
        std::chrono::system_clock::now() - STALE_TEMPORARY_AGE)
        ::unlink(path.c_str());
}

// A folder is listed for stale temporaries once, not at every write: writing N files into one
// folder (an import of N presets) listed it N times, which grew with the square of N. The
// listing remembers the stale temporaries of every file there by name, and each write removes
// those of its own file from that list, with no listing of its own. A folder is listed again
// once its listing is an hour old: the standalone host runs for days, and temporaries that a
// writer killed meanwhile left grow stale while it runs. Since a temporary waits a day before
// it may go, an hour more costs nothing, and one listing an hour is nothing beside a write.
// A command starts with nothing remembered (forget_folder_listings).
constexpr auto LIST_AGAIN_AFTER = std::chrono::hours(1);

struct FolderListing {
    std::chrono::steady_clock::time_point when;
    std::vector<std::string> stale;  // names of the stale temporaries found, not yet removed
};

// The listings of the last hour by folder (its absolute path), for the whole process. Never
// destroyed: a writer on another thread may still use it while the program exits.
struct FolderListings {
    std::mutex lock;
    std::map<std::string, FolderListing> by_folder;
};

FolderListings& folder_listings() {
    static FolderListings& listings = *new FolderListings;
    return listings;
}

// Takes from the listing the temporaries that a writer of the named file would have made.
std::vector<std::string> take_temporaries_of(FolderListing& listing, std::string_view target_name) {
    std::vector<std::string> taken;
    std::erase_if(listing.stale, [&](const std::string& name) {
        const auto parsed = parse_temporary_name(name);
        if (!parsed || !parsed->of(target_name)) return false;
        taken.push_back(name);
        return true;
    });
    return taken;
}

// Removes the stale temporaries that killed writers left of the file at target, listing its
// folder only when no listing of the last hour is remembered.
void remove_stale_temporaries_of(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string name = target.filename().string();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    const std::string key = (ec ? folder : absolute).lexically_normal().string();
    auto& listings = folder_listings();
    std::vector<std::string> own;
    bool listed = false;
    {
        std::lock_guard hold(listings.lock);
        const auto found = listings.by_folder.find(key);
        if (found != listings.by_folder.end() &&
            std::chrono::steady_clock::now() - found->second.when < LIST_AGAIN_AFTER) {
            own = take_temporaries_of(found->second, name);
            listed = true;
        }
    }
    if (!listed) {
        // Listed without the lock: writers into other folders need not wait for this one.
        FolderListing listing{std::chrono::steady_clock::now(),
                              stale_temporaries(folder, [](const TemporaryName&) { return true; })};
        own = take_temporaries_of(listing, name);
        std::lock_guard hold(listings.lock);
        std::erase_if(listings.by_folder,
                      [&](const auto& entry) { return listing.when - entry.second.when >= LIST_AGAIN_AFTER; });
        listings.by_folder.insert_or_assign(key, std::move(listing));
    }
    for (const auto& leftover : own) remove_stale_temporary(folder, leftover);
}

bool pwrite_all(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be opened or synced is no error,
// the file's own contents are already on the disk.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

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

// Renames whatever is at `from` (a link is moved, never followed) to `to` only when nothing
// exists at `to`, not even a link that names nothing: 0, or the error (EEXIST when the name
// is taken). Where the file system lacks renameat2's RENAME_NOREPLACE, the object is linked
// under the new name, which fails as the flag does when the name is taken, and its old name
// is removed then. Where it cannot be linked either, the new name is claimed first by an
// empty object of the same kind created exclusively, which a plain rename then replaces: of
// racing callers still exactly one wins, but a reader may see the empty claim for a moment,
// and a caller killed between the two leaves it behind.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const SystemCalls& calls = system_calls();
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

// The standard streams by the names the system gives them.
struct StreamName {
    std::string_view path;
    int descriptor;
};
constexpr StreamName STREAM_NAMES[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
// Folders whose entries are the open descriptors of the process that looks at them.
constexpr std::string_view DESCRIPTOR_FOLDERS[] = {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"};
// Links followed in search of a descriptor before giving up, as the system's own limit.
constexpr int MAX_LINK_HOPS = 40;

// The path the link at `at` names, usable from here (a relative link is read from the link's
// own folder); none when `at` is no link.
std::optional<std::filesystem::path> link_step(const std::filesystem::path& at) {
    std::error_code ec;
    const auto next = std::filesystem::read_symlink(at, ec);
    if (ec) return std::nullopt;
    return next.is_absolute() ? next : at.parent_path() / next;
}

std::optional<int> descriptor_number(std::string_view text) {
    if (!all_digits(text) || text.size() > 9) return std::nullopt;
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
           all_digits(std::string_view(real).substr(tasks.size(), real.size() - tasks.size() - 3));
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

// Refuses what we may not write by the rule of check_writable, given what is there.
std::optional<Error> refuse_unwritable(const std::filesystem::path& path, const struct stat& info) {
    if ((info.st_mode & 0222) == 0) return os_error(EACCES);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return os_error(errno);
    return std::nullopt;
}

// Where a write to a path lands, by the rule of the header.
struct Destination {
    enum class Kind : uint8_t { File, Stream, Descriptor } kind;
    std::filesystem::path path;           // the file to replace (links resolved) or the stream
    std::optional<struct stat> existing;  // the regular file there now
    int descriptor = -1;                  // the named descriptor
};

std::variant<Destination, Error> destination_of(const std::filesystem::path& path, LinkToNothing link_to_nothing) {
    if (path.empty()) return os_error(ENOENT);
    // "out/" names a folder even where nothing exists yet (as the system's own open says).
    if (path.native().back() == '/') return os_error(EISDIR);
    if (const auto descriptor = named_descriptor(path))
        return Destination{Destination::Kind::Descriptor, path, std::nullopt, *descriptor};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int code = errno;
        struct stat link {};
        // Nothing there: a new file. A link that names nothing is refused as it stands,
        // unless the caller makes the file it names.
        if (code == ENOENT && ::lstat(path.c_str(), &link) != 0 && errno == ENOENT)
            return Destination{Destination::Kind::File, path, std::nullopt};
        const auto made = link_to_nothing == LinkToNothing::MakeItsFile ? missing_file_behind_link(path) : std::nullopt;
        if (made) return Destination{Destination::Kind::File, *made, std::nullopt};
        return os_error(code);
    }
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (auto refused = refuse_unwritable(path, info)) return *refused;
    if (!S_ISREG(info.st_mode)) return Destination{Destination::Kind::Stream, path, std::nullopt};
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return os_error(errno);
    if (!S_ISLNK(link.st_mode)) return Destination{Destination::Kind::File, path, info};
    std::error_code ec;
    const auto named = std::filesystem::canonical(path, ec);
    if (ec) return os_error(ec.value());
    return Destination{Destination::Kind::File, named, info};
}

// Creates the temporary sibling of target: exclusively and without following a link, so
// nothing planted at the name is opened or replaced; a taken name gives way to the next.
// Its permission bits (before the umask) are `mode`.
std::variant<std::pair<std::filesystem::path, int>, Error> create_temporary(const std::filesystem::path& target,
                                                                            mode_t mode) {
    int code = EEXIST;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && code == EEXIST; ++attempt) {
        auto temporary = target.parent_path() / unique_temporary_name(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return std::pair{std::move(temporary), fd};
        code = errno;
    }
    return os_error(code);
}

// The permission bits a temporary is created with. A new file's are the usual 0666 before
// the umask: the temporary becomes that file. A replacement's are the old file's for its
// owner alone: until keep_identity has given it what it can of the old file's owner and
// group, the group and everyone else are not yet those the old file names, so none of them
// may open it; then it takes the old file's bits, never more than the old file allowed.
mode_t temporary_mode(const std::optional<struct stat>& existing) {
    return existing ? existing->st_mode & S_IRWXU : 0666;
}

// Which of the replaced file's owner and group the new file has.
struct Kept {
    bool owner;
    bool group;
};

// Gives the new file the replaced one's owner and group where the system lets us: only root
// may give a file away, and a user may give a file of theirs only a group they are in. What
// cannot be given stays the writer's own.
Kept give_owner_and_group(int fd, const struct stat& existing) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return {false, false};
    if (now.st_uid == existing.st_uid && now.st_gid == existing.st_gid) return {true, true};
    if (::fchown(fd, existing.st_uid, existing.st_gid) == 0) return {true, true};
    const bool group = now.st_gid == existing.st_gid || ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    return {now.st_uid == existing.st_uid, group};
}

// The replaced file's permission bits, cut so that the new file is open to nobody the old
// one was closed to. The writer, who may write the old file, gets the owner's bits: the new
// contents are theirs. When the old owner could not be kept, they now count among the group
// or the others, who may then have no more than the old owner had. When the old group could
// not be kept, its members now count among the others, who may have no more than that group
// had; the writer's group, which the old file did not name, gets what the others get, as its
// members may be anybody. Set-user and set-group bits go with an owner or group not kept.
mode_t kept_mode(mode_t old, Kept kept) {
    mode_t special = old & 07000;
    const mode_t owner = (old >> 6) & 7;
    mode_t group = (old >> 3) & 7;
    mode_t other = old & 7;
    if (!kept.owner) {
        special &= ~mode_t{S_ISUID};
        group &= owner;
        other &= owner;
    }
    if (!kept.group) {
        special &= ~mode_t{S_ISGID};
        other &= group;
        group = other;
    }
    return special | owner << 6 | group << 3 | other;
}

// Gives the new file the replaced one's owner, group and permission bits, as far as kept_mode
// lets it have them. A user who may not give a file away (another owner's file in a folder
// they may write, or their own whose group they are not in) replaces it as their own.
bool keep_identity(int fd, const struct stat& existing) {
    return ::fchmod(fd, kept_mode(existing.st_mode, give_owner_and_group(fd, existing))) == 0;
}

}  // namespace

std::variant<AtomicWriter, Error> AtomicWriter::begin(const std::filesystem::path& target,
                                                      LinkToNothing link_to_nothing) {
    auto found = destination_of(target, link_to_nothing);
    if (auto* error = std::get_if<Error>(&found)) return *error;
    auto& destination = std::get<Destination>(found);
    AtomicWriter writer;
    writer.target_ = destination.path;
    switch (destination.kind) {
        case Destination::Kind::Descriptor: {
            // A copy shares the descriptor's offset and flags: the bytes go where the
            // descriptor stands, appended where it appends. Judged now, before the caller
            // does any work: one that is not open, not open for writing or a folder.
            writer.fd_ = ::fcntl(destination.descriptor, F_DUPFD_CLOEXEC, 0);
            if (writer.fd_ < 0) return os_error(errno);
            struct stat info {};
            if (::fstat(writer.fd_, &info) != 0) return writer.fail(errno).value();
            if (S_ISDIR(info.st_mode)) return writer.fail(EISDIR).value();
            const int flags = ::fcntl(writer.fd_, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return writer.fail(EBADF).value();
            break;
        }
        case Destination::Kind::Stream:
            // A FIFO waits here for its reader, as any writer of one does.
            writer.fd_ = ::open(destination.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (writer.fd_ < 0) return os_error(errno);
            break;
        case Destination::Kind::File: {
            remove_stale_temporaries_of(destination.path);
            auto created = create_temporary(destination.path, temporary_mode(destination.existing));
            if (auto* error = std::get_if<Error>(&created)) return *error;
            std::tie(writer.temporary_, writer.fd_) = std::get<std::pair<std::filesystem::path, int>>(created);
            if (destination.existing && !keep_identity(writer.fd_, *destination.existing))
                return writer.fail(errno).value();
            break;
        }
    }
    writer.buffer_.reserve(WRITE_BUFFER_BYTES);
    return writer;
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      failed_(std::move(other.failed_)) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
    if (this != &other) {
        abandon();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        failed_ = std::move(other.failed_);
    }
    return *this;
}

AtomicWriter::~AtomicWriter() { abandon(); }

void AtomicWriter::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::optional<Error> AtomicWriter::fail(int code) {
    failed_ = os_error(code);
    abandon();
    return failed_;
}

std::optional<Error> AtomicWriter::flush() {
    if (failed_) return failed_;
    if (!buffer_.empty() && !write_all(fd_, buffer_)) return fail(errno);
    buffer_.clear();
    return std::nullopt;
}

std::optional<Error> AtomicWriter::write(std::span<const uint8_t> bytes) {
    if (failed_) return failed_;
    if (fd_ < 0) return fail(EBADF);
    if (buffer_.size() + bytes.size() > WRITE_BUFFER_BYTES) {
        if (auto error = flush()) return error;
        if (bytes.size() >= WRITE_BUFFER_BYTES) return write_all(fd_, bytes) ? std::nullopt : fail(errno);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return std::nullopt;
}

std::optional<Error> AtomicWriter::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0 && !failed_) return fail(EBADF);
    if (auto error = flush()) return error;
    // A stream or a descriptor has passed its bytes on (a descriptor of a file may even
    // append wherever pwrite points), so nothing written can be changed.
    if (temporary_.empty()) return fail(ESPIPE);
    return pwrite_all(fd_, offset, bytes) ? std::nullopt : fail(errno);
}

std::optional<Error> AtomicWriter::commit() {
    if (fd_ < 0 && !failed_) return fail(EBADF);
    if (auto error = flush()) return error;
    if (temporary_.empty()) {  // a stream or our copy of a descriptor: what it took is delivered
        if (::close(std::exchange(fd_, -1)) != 0) failed_ = os_error(errno);
        return failed_;
    }
    if (::fsync(fd_) != 0) return fail(errno);
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary_.c_str());
        failed_ = os_error(code);
        return failed_;
    }
    sync_folder(target_.parent_path());
    return std::nullopt;
}

void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view extension) {
    const auto ours = [&](const TemporaryName& leftover) { return leftover.stem.ends_with(extension); };
    for (const auto& leftover : stale_temporaries(folder, ours)) remove_stale_temporary(folder, leftover);
}

void forget_folder_listings() {
    auto& listings = folder_listings();
    std::lock_guard hold(listings.lock);
    listings.by_folder.clear();
}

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

std::optional<Error> check_writable(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return refuse_unwritable(path, info);
}

std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  LinkToNothing link_to_nothing) {
    auto begun = AtomicWriter::begin(path, link_to_nothing);
    if (auto* error = std::get_if<Error>(&begun)) return *error;
    auto& writer = std::get<AtomicWriter>(begun);
    if (auto error = writer.write(bytes)) return error;
    return writer.commit();
}

std::optional<Error> append_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    Fd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (file.fd < 0) return os_error(errno);
    if (!write_all(file.fd, bytes)) return os_error(errno);
    if (::close(std::exchange(file.fd, -1)) != 0) return os_error(errno);
    return std::nullopt;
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

std::optional<Error> create_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto error = create_folders(folder.parent_path())) return error;
    }
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
    if (!std::filesystem::is_directory(folder, ec)) return os_error(ENOTDIR);
    return std::nullopt;
}

namespace {
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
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
        if (whole[i] != prefix[i]) return std::nullopt;
    }
    std::filesystem::path rest;
    for (size_t i = prefix.size(); i < whole.size(); ++i) rest /= whole[i];
    return rest;
}

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

std::optional<Error> create_new_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    if (path.empty()) return os_error(ENOENT);
    if (path.native().back() == '/') return os_error(EISDIR);
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) return os_error(EEXIST);  // before writing a byte
    remove_stale_temporaries_of(path);
    auto created = create_temporary(path, 0666);
    if (auto* error = std::get_if<Error>(&created)) return *error;
    const auto& [temporary, fd] = std::get<std::pair<std::filesystem::path, int>>(created);
    Fd file{fd};
    int code = 0;
    if (!write_all(file.fd, bytes) || ::fsync(file.fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0)
        code = errno;
    else
        code = rename_without_replacing(temporary, path);
    if (code != 0) {
        ::unlink(temporary.c_str());
        return os_error(code);
    }
    sync_folder(path.parent_path());
    return std::nullopt;
}

std::optional<Error> folder_unlistable(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return os_error(errno);
    ::closedir(listing);
    return std::nullopt;
}

}  // namespace norve_utils::files

#include "norve/utils/atomic_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "norve/utils/descriptor_names.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/links.hpp"
#include "norve/utils/renaming.hpp"
#include "norve/utils/temporaries.hpp"

namespace norve_utils::files {

namespace {

// Writes are gathered into blocks of this size before they reach the file.
constexpr size_t WRITE_BUFFER_BYTES = 64 * 1024;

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
            auto& temporary = std::get<Temporary>(created);
            writer.temporary_ = std::move(temporary.path);
            writer.fd_ = temporary.fd;
            writer.slot_ = temporary.slot;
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
      slot_(std::exchange(other.slot_, interruption::NO_SLOT)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      failed_(std::move(other.failed_)) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
    if (this != &other) {
        abandon();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        slot_ = std::exchange(other.slot_, interruption::NO_SLOT);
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
    interruption::end(std::exchange(slot_, interruption::NO_SLOT));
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
        interruption::end(std::exchange(slot_, interruption::NO_SLOT));
        failed_ = os_error(code);
        return failed_;
    }
    interruption::end(std::exchange(slot_, interruption::NO_SLOT));
    sync_folder(target_.parent_path());
    return std::nullopt;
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

std::optional<Error> create_new_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    if (path.empty()) return os_error(ENOENT);
    if (path.native().back() == '/') return os_error(EISDIR);
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) return os_error(EEXIST);  // before writing a byte
    remove_stale_temporaries_of(path);
    auto created = create_temporary(path, 0666);
    if (auto* error = std::get_if<Error>(&created)) return *error;
    const auto& [temporary, fd, slot] = std::get<Temporary>(created);
    int code = 0;
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0) code = rename_without_replacing(temporary, path);
    if (code != 0) ::unlink(temporary.c_str());
    interruption::end(slot);
    if (code != 0) return os_error(code);
    sync_folder(path.parent_path());
    return std::nullopt;
}

}  // namespace norve_utils::files

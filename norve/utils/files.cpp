#include "norve/utils/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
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

std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size, Links links) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    const int no_follow = links == Links::Refuse ? O_NOFOLLOW : 0;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | no_follow)};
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

std::string unique_temporary_name(const std::filesystem::path& target) {
    static std::atomic<uint64_t> counter{0};
    const std::string suffix = fmt::format(".{}-{}.tmp", ::getpid(), counter.fetch_add(1));
    std::string name = target.filename().string();
    // A target whose name is already near the limit still gets a temporary sibling.
    const size_t room = MAX_NAME_BYTES - 1 - suffix.size();
    if (name.size() > room) name.resize(room);
    return "." + name + suffix;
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

}  // namespace

std::variant<AtomicWriter, Error> AtomicWriter::begin(const std::filesystem::path& target,
                                                      const std::string& temporary_name, std::optional<unsigned> mode) {
    AtomicWriter writer;
    writer.target_ = target;
    writer.temporary_ =
        target.parent_path() / (temporary_name.empty() ? unique_temporary_name(target) : temporary_name);
    // A stale temporary of a killed writer is a plain file and goes; a link or a folder
    // planted at the fixed name stays, and the exclusive create below refuses it.
    struct stat stale {};
    if (!temporary_name.empty() && ::lstat(writer.temporary_.c_str(), &stale) == 0 && S_ISREG(stale.st_mode))
        ::unlink(writer.temporary_.c_str());
    writer.fd_ = ::open(writer.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (writer.fd_ < 0) return os_error(errno);
    if (mode && ::fchmod(writer.fd_, static_cast<mode_t>(*mode)) != 0) return writer.fail(errno).value();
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
    ::unlink(temporary_.c_str());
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
    return pwrite_all(fd_, offset, bytes) ? std::nullopt : fail(errno);
}

std::optional<Error> AtomicWriter::commit() {
    if (fd_ < 0 && !failed_) return fail(EBADF);
    if (auto error = flush()) return error;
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

namespace {

// One atomic replacement of target with bytes, the new file made with mode when given.
std::optional<Error> write_whole(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                                 const std::string& temporary_name, std::optional<unsigned> mode) {
    auto begun = AtomicWriter::begin(target, temporary_name, mode);
    if (auto* error = std::get_if<Error>(&begun)) return *error;
    auto& writer = std::get<AtomicWriter>(begun);
    if (auto error = writer.write(bytes)) return error;
    return writer.commit();
}

}  // namespace

std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  const std::string& temporary_name) {
    return write_whole(path, bytes, temporary_name, std::nullopt);
}

std::optional<Error> rewrite_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  const std::string& temporary_name) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return os_error(errno);
        return replace_file(path, bytes, temporary_name);
    }
    std::filesystem::path target = path;
    if (S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = std::filesystem::canonical(path, ec);
        if (ec) return os_error(ec.value());
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return os_error(errno);
    return write_whole(target, bytes, temporary_name, info.st_mode & 07777);
}

std::optional<Error> append_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    Fd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (file.fd < 0) return os_error(errno);
    if (!write_all(file.fd, bytes)) return os_error(errno);
    if (::close(std::exchange(file.fd, -1)) != 0) return os_error(errno);
    return std::nullopt;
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

}  // namespace norve_utils::files

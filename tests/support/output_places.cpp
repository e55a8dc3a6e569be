/*
 * Makes one output destination of a chosen kind in a temporary folder, runs a writer against it
 * and lists what the write got wrong. The constructor sets the place up and records what must
 * survive: the names in the folder, an inode and, for a private file, its owner. write() then runs
 * the caller's function, with a forked reader or a redirected standard output where the kind needs
 * one, and leaves the bytes that arrived in received_. faults() compares the folder and those
 * bytes with the records, so it must come after write(). A DescriptorPipe gives up its pipe ends
 * to write(), so it serves one write.
 */
#include "support/output_places.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "support/deadline.hpp"

namespace test_support {

namespace fs = std::filesystem;

namespace {

constexpr const char* OUT = "out.wav";
constexpr const char* REAL = "real.wav";
constexpr const char* MISSING = "missing.wav";
constexpr uid_t NOBODY = 65534;
const std::vector<uint8_t> OLD = {'o', 'l', 'd'};

struct Name {
    Place place;
    const char* text;
};
// A place that is not in this table gets the name "?".
constexpr Name NAMES[] = {
    {Place::NewFile, "NewFile"},
    {Place::PrivateFile, "PrivateFile"},
    {Place::LinkToFile, "LinkToFile"},
    {Place::DanglingLink, "DanglingLink"},
    {Place::Fifo, "Fifo"},
    {Place::Device, "Device"},
    {Place::Stdout, "Stdout"},
    {Place::Dash, "Dash"},
    {Place::LinkToStdout, "LinkToStdout"},
    {Place::AppendRedirect, "AppendRedirect"},
    {Place::OffsetRedirect, "OffsetRedirect"},
    {Place::DescriptorPipe, "DescriptorPipe"},
    {Place::ReadOnlyDescriptor, "ReadOnlyDescriptor"},
    {Place::ReadOnlyFile, "ReadOnlyFile"},
    {Place::Folder, "Folder"},
    {Place::FolderSlash, "FolderSlash"},
    {Place::TrailingSlash, "TrailingSlash"},
};
// What a redirected file held before the shell's ">" emptied it.
const std::vector<uint8_t> EARLIER = {'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 't', 'e', 'x', 't'};

// umask() reports the mask only by replacing it, so a passing 022 goes in and the old value is put
// back at once.
mode_t current_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// lstat describes a link itself, not its target, so a link that was replaced by a file shows.
// Empty when nothing is there or the call fails.
std::optional<struct stat> status_no_follow(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

std::string octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

}  // namespace

std::string place_name(Place place) {
    for (const auto& name : NAMES)
        if (name.place == place) return name.text;
    return "?";
}

// made_ lists the names the folder must hold after the write, not just those made here: NewFile
// names out.wav before it exists, so a writer that makes nothing is caught. Cases that leave path_
// alone hand the writer out.wav itself.
OutputPlace::OutputPlace(Place place) : place_(place) {
    const fs::path out = folder_ / OUT;
    path_ = out;
    switch (place) {
        case Place::NewFile: made_ = {OUT}; break;
        case Place::PrivateFile:
            write_bytes(out, OLD);
            ::chmod(out.c_str(), 0600);
            // As root the file is given away: the replacement must keep its owner, or its
            // owner could no longer read a private file.
            if (::geteuid() == 0 && ::chown(out.c_str(), NOBODY, NOBODY) == 0) private_uid_ = NOBODY;
            else private_uid_ = ::geteuid();
            made_ = {OUT};
            break;
        case Place::LinkToFile:
            write_bytes(folder_ / REAL, OLD);
            ::chmod((folder_ / REAL).c_str(), 0640);
            // The target is relative, so it resolves inside the folder, and faults() compares the
            // link's text with this same name.
            fs::create_symlink(REAL, out);
            made_ = {OUT, REAL};
            break;
        case Place::DanglingLink:
            fs::create_symlink(MISSING, out);
            // The missing target is not listed, so a writer that creates it through the link is
            // reported.
            made_ = {OUT};
            break;
        case Place::Fifo:
            ::mkfifo(out.c_str(), 0644);
            made_ = {OUT};
            break;
        case Place::Device:
            // Making a device node takes privilege, and a node that was made may still not open on
            // a file system mounted without devices, so both steps are tried before the place
            // counts as available.
            if (::mknod(out.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                unavailable_ = std::string("mknod: ") + std::strerror(errno);
            } else if (const int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC); fd < 0) {
                unavailable_ = std::string("a device here cannot be opened: ") + std::strerror(errno);  // nodev
            } else {
                ::close(fd);
            }
            made_ = {OUT};
            break;
        // What /dev/stdout names. A writer that wrongly renamed over its path would replace
        // /dev/stdout for the whole machine; /proc takes no new file, so such a fault fails
        // here without harm.
        case Place::Stdout: path_ = "/proc/self/fd/1"; break;
        case Place::Dash: path_ = "-"; break;
        case Place::LinkToStdout:
            fs::create_symlink("/dev/stdout", out);
            made_ = {OUT};
            break;
        case Place::AppendRedirect:
        case Place::OffsetRedirect:
            // Both redirects must end as OLD plus the new bytes. Append keeps the OLD written
            // here; the offset case starts with the longer EARLIER, which O_TRUNC removes in
            // write() before OLD is written through the descriptor.
            write_bytes(out, place == Place::AppendRedirect ? OLD : EARLIER);
            ::chmod(out.c_str(), 0644);
            path_ = place == Place::AppendRedirect ? "/dev/stdout" : "/proc/self/fd/1";
            made_ = {OUT};
            break;
        case Place::DescriptorPipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                unavailable_ = std::string("pipe: ") + std::strerror(errno);
                break;
            }
            pipe_reading_end_ = ends[0];
            descriptor_ = ends[1];
            path_ = "/dev/fd/" + std::to_string(descriptor_);
            break;
        }
        case Place::ReadOnlyDescriptor:
            write_bytes(out, OLD);
            // The refusal comes from the descriptor's own read-only mode, so out.wav needs no
            // special permissions here.
            descriptor_ = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
            path_ = "/dev/fd/" + std::to_string(descriptor_);
            made_ = {OUT};
            break;
        case Place::ReadOnlyFile:
            write_bytes(out, OLD);
            ::chmod(out.c_str(), 0444);
            made_ = {OUT};
            break;
        case Place::Folder:
        case Place::FolderSlash:
            fs::create_directory(out);
            if (place == Place::FolderSlash) path_ = folder_ / "out.wav/";
            made_ = {OUT};
            break;
        // Nothing is made and made_ stays empty, so the folder must still be empty after the
        // write.
        case Place::TrailingSlash: path_ = folder_ / "new/"; break;
    }
    // Taken once the place exists. It stays 0 where nothing is at out.wav, and for a link it is
    // the link's own inode.
    if (const auto info = status_no_follow(out)) inode_ = info->st_ino;
}

// A reader is left here only when write() did not reach stop_reader(), for instance because the
// writer threw. It may be waiting in poll without end, so it is killed and then reaped. The test
// for a positive pid matters: kill(-1) would signal every process we may signal.
OutputPlace::~OutputPlace() {
    if (reader_ > 0) {
        ::kill(reader_, SIGKILL);
        ::waitpid(reader_, nullptr, 0);
    }
    for (const int fd : {descriptor_, pipe_reading_end_})
        if (fd >= 0) ::close(fd);
}

// Places that fall to the default must accept the write, the device among them, although its bytes
// are not checked.
int OutputPlace::refusal() const {
    switch (place_) {
        case Place::DanglingLink: return ENOENT;
        case Place::Folder:
        case Place::FolderSlash:
        case Place::TrailingSlash: return EISDIR;
        case Place::ReadOnlyDescriptor: return EBADF;
        case Place::ReadOnlyFile: return EACCES;
        default: return 0;
    }
}

// DescriptorPipe is not listed: its pipe sits at a descriptor of its own.
bool OutputPlace::on_stdout() const {
    switch (place_) {
        case Place::Stdout:
        case Place::Dash:
        case Place::LinkToStdout:
        case Place::AppendRedirect:
        case Place::OffsetRedirect: return true;
        default: return false;
    }
}

// A child that copies everything it reads from source_fd into a file of received_folder_,
// then exits. It closes its copy of the pipe's other end (writer_fd), or it would never see
// the end, and calls nothing but open, close, poll, read, write and _exit. The source may
// be a FIFO opened without waiting for a writer: poll waits for one, and the end comes once
// the writers that came are gone.
void OutputPlace::start_reader(int source_fd, int writer_fd) {
    // Built before the fork because making a string may allocate, and in the child of a threaded
    // process the allocator's lock could be held by a thread that no longer exists.
    const std::string received = (received_folder_ / "received").string();
    reader_ = ::fork();
    if (reader_ != 0) return;
    if (writer_fd >= 0) ::close(writer_fd);
    const int copy = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The exit codes tell the child's failures apart: 2 for opening the copy, 3 for waiting or
    // reading, 4 for writing.
    if (copy < 0) ::_exit(2);
    char buffer[65536];
    for (;;) {
        // Reading a non-blocking FIFO that no writer has opened returns 0, which the loop would
        // take for the end, so poll has to come first.
        pollfd wait{source_fd, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR) ::_exit(3);
        const ssize_t n = ::read(source_fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // EAGAIN means a writer is there but has sent nothing yet, so the loop goes back to
            // poll.
            if (errno == EINTR || errno == EAGAIN) continue;
            ::_exit(3);
        }
        // A write may take only part of the buffer. With n at 65536 and 40000 bytes taken, the
        // next round offers the 25536 left, starting at offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t put = ::write(copy, buffer + done, size_t(n - done));
            if (put <= 0) ::_exit(4);
            done += put;
        }
    }
    ::_exit(0);
}

// Every writing end in this process must be closed before this is called, or the reader never sees
// the end and the wait cannot succeed. The copy is read only after the child has ended, when it is
// complete, and clearing reader_ keeps the destructor from signalling a pid that may have been
// reused.
void OutputPlace::stop_reader() {
    if (reader_ <= 0) return;
    wait_child(reader_, "the reader of the output place to see its end");
    reader_ = -1;
    received_ = read_bytes(received_folder_ / "received");
}

void OutputPlace::write_to_pipe(int descriptor, const std::function<void()>& writer) {
    int ends[2];
    if (descriptor == STDOUT_FILENO) {
        if (::pipe(ends) != 0) return;
    } else {
        // The ends move out of the members, so the destructor does not close them a second time.
        ends[0] = std::exchange(pipe_reading_end_, -1);
        ends[1] = std::exchange(descriptor_, -1);
    }
    // Text already buffered belongs to the old standard output; left in the buffer, it would come
    // out in the pipe and be counted as the writer's bytes.
    std::fflush(stdout);
    // Our copy of the reading end is closed right after the fork, so if the reader dies the writer
    // gets an error instead of blocking on a full pipe.
    start_reader(ends[0], ends[1]);
    ::close(ends[0]);
    int saved = -1;
    if (descriptor == STDOUT_FILENO) {
        // Once the pipe is on descriptor 1 its first descriptor is closed. Putting the saved
        // output back then closes our last writing end, which is what lets the reader finish.
        saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
    }
    writer();
    if (saved >= 0) {
        // Must come before the old output is put back, or what the writer left in stdio's buffer
        // would miss the pipe.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    } else {
        ::close(ends[1]);
    }
    stop_reader();
}

void OutputPlace::write_with_stdout_on_file(int flags, const std::function<void()>& writer) {
    const fs::path file = folder_ / OUT;
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    // As a shell does with `{ echo old; tool /dev/stdout; } > file`: the file stands past
    // what was written through it first.
    if ((flags & O_APPEND) == 0 && ::write(fd, OLD.data(), OLD.size()) != ssize_t(OLD.size())) return;
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    writer();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // This is the whole file, with the bytes that stood before the write, so faults() expects OLD
    // in front.
    received_ = read_bytes(file);
}

void OutputPlace::write(const std::function<void()>& writer) {
    switch (place_) {
        case Place::Fifo: {
            // Opened before the writer runs, so the writer's own open finds a reader and does not
            // block. O_NONBLOCK lets this open return although no writer is there yet.
            const int fifo = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fifo < 0) return;
            start_reader(fifo, -1);
            writer();
            // A writer that never opened the FIFO (or replaced it) leaves the reader waiting
            // for one: a writer that comes and goes, through our own descriptor of the FIFO
            // (whatever its path holds now), lets it see the end.
            const std::string ours = "/proc/self/fd/" + std::to_string(fifo);
            if (const int fd = ::open(ours.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
            ::close(fifo);
            stop_reader();
            return;
        }
        case Place::Stdout:
        case Place::Dash:
        case Place::LinkToStdout: write_to_pipe(STDOUT_FILENO, writer); return;
        case Place::DescriptorPipe: write_to_pipe(descriptor_, writer); return;
        case Place::AppendRedirect: write_with_stdout_on_file(O_WRONLY | O_APPEND, writer); return;
        case Place::OffsetRedirect: write_with_stdout_on_file(O_WRONLY | O_TRUNC, writer); return;
        default:
            writer();
            {
                // A linked file is read by its own name, so bytes that went into a file put in the
                // link's place do not count as delivered.
                const fs::path file = folder_ / (place_ == Place::LinkToFile ? REAL : OUT);
                const auto info = status_no_follow(file);
                // Links, folders and devices are not read, which leaves received_ unset for them.
                if (info && S_ISREG(info->st_mode)) received_ = read_bytes(file);
            }
            return;
    }
}

std::vector<std::string> OutputPlace::faults(const std::vector<uint8_t>& expected) const {
    std::vector<std::string> out;
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder_.path())) present.insert(entry.path().filename().string());
    for (const auto& name : present)
        if (!made_.contains(name)) out.push_back("left in the folder: " + name);
    for (const auto& name : made_)
        if (!present.contains(name)) out.push_back("gone from the folder: " + name);

    const auto info = status_no_follow(folder_ / OUT);
    const auto is = [&](mode_t type) { return info && (info->st_mode & S_IFMT) == type; };
    // A missing file is passed over here, since the comparison with made_ already reports it. The
    // mask 07777 drops the file type and keeps the permission and set-id bits.
    const auto mode_is = [&](const fs::path& file, unsigned mode) {
        const auto of = status_no_follow(file);
        if (of && (of->st_mode & 07777) != mode)
            out.push_back(file.filename().string() + " has mode " + octal(of->st_mode & 07777) + ", not " + octal(mode));
    };
    const auto link_names = [&](const char* target) {
        std::error_code ec;
        if (!is(S_IFLNK) || fs::read_symlink(folder_ / OUT, ec) != target) out.push_back("the link was replaced");
    };
    const auto holds = [&](const std::vector<uint8_t>& wanted) {
        // Unset means nothing was collected at all; an empty result is compared like any other
        // bytes.
        if (!received_) out.push_back("nothing was received");
        else if (*received_ != wanted)
            out.push_back("received " + std::to_string(received_->size()) + " bytes that differ from the " +
                          std::to_string(wanted.size()) + " expected");
    };
    const auto delivered = [&] { holds(expected); };
    // A writer that renames a new file over the old one leaves the same name but a different
    // inode.
    const auto same_file = [&] {
        if (!is(S_IFREG) || info->st_ino != inode_) out.push_back("the file was replaced");
    };
    // With 100 expected bytes this holds 103, the three of OLD first.
    std::vector<uint8_t> after_old = OLD;
    after_old.insert(after_old.end(), expected.begin(), expected.end());
    switch (place_) {
        case Place::NewFile:
            if (!is(S_IFREG)) out.push_back("no regular file was made");
            // A new file gets what the umask leaves of 0666: 0644 under 022, 0600 under 077.
            mode_is(folder_ / OUT, 0666 & ~current_umask());
            delivered();
            break;
        case Place::PrivateFile:
            if (!is(S_IFREG)) out.push_back("the file is no longer a regular file");
            mode_is(folder_ / OUT, 0600);
            if (info && info->st_uid != private_uid_)
                out.push_back("the owner changed from " + std::to_string(private_uid_) + " to " +
                              std::to_string(info->st_uid));
            delivered();
            break;
        case Place::LinkToFile:
            link_names(REAL);
            mode_is(folder_ / REAL, 0640);
            delivered();
            break;
        case Place::DanglingLink: link_names(MISSING); break;
        case Place::Fifo:
            if (!is(S_IFIFO)) out.push_back("the FIFO was replaced");
            delivered();
            break;
        case Place::Device:
            // info is read only once is() has found something there, so the order of the two tests
            // matters.
            if (!is(S_IFCHR) || info->st_rdev != ::makedev(1, 3)) out.push_back("the device was replaced");
            break;
        case Place::Stdout:
        case Place::Dash:
        case Place::DescriptorPipe: delivered(); break;
        case Place::LinkToStdout:
            link_names("/dev/stdout");
            delivered();
            break;
        case Place::AppendRedirect:
        case Place::OffsetRedirect:
            same_file();
            mode_is(folder_ / OUT, 0644);
            holds(after_old);
            break;
        case Place::ReadOnlyDescriptor:
            same_file();
            holds(OLD);
            break;
        case Place::ReadOnlyFile:
            same_file();
            mode_is(folder_ / OUT, 0444);
            holds(OLD);
            break;
        case Place::Folder:
        case Place::FolderSlash:
            // A temporary file left inside the folder counts as a change too.
            if (!is(S_IFDIR) || !fs::is_empty(folder_ / OUT)) out.push_back("the folder was changed");
            break;
        case Place::TrailingSlash: break;
    }
    return out;
}

}  // namespace test_support

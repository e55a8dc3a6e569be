#include "commands/standard_streams.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>

#include <fcntl.h>
#include <unistd.h>

namespace commands {

namespace {

// std::cout's buffer: whole writes to the descriptor, the first failure's errno kept. Every
// call takes the lock (there is no put area), so lines printed from two threads stay whole.
// Like the standard buffer, it sends each line at once to a terminal and fills up otherwise.
class CheckedOutput final : public std::streambuf {
public:
    explicit CheckedOutput(int fd) : fd_(fd), by_line_(::isatty(fd) == 1) {}

    int error() {
        std::lock_guard lock(mutex_);
        send();
        return error_;
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        pending_.append(s, static_cast<size_t>(n));
        if (pending_.size() >= FULL || (by_line_ && std::memchr(s, '\n', static_cast<size_t>(n)) != nullptr)) send();
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    int sync() override { return error() == 0 ? 0 : -1; }

private:
    static constexpr size_t FULL = 64 * 1024;

    // Under the lock. What cannot be written is dropped, as the standard buffer drops it.
    void send() {
        size_t done = 0;
        while (done < pending_.size()) {
            const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (error_ == 0) error_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
        pending_.clear();
    }

    const int fd_;
    const bool by_line_;
    std::mutex mutex_;
    std::string pending_;
    int error_ = 0;
};

// The standard descriptors found closed at the start, by number.
std::array<bool, 3>& closed_descriptors() {
    static std::array<bool, 3> closed{};
    return closed;
}

constexpr std::string_view STANDARD_NAMES[] = {"standard input", "standard output", "standard error"};

// Made once and never destroyed: the standard streams flush at exit, after every static
// object of ours is gone.
CheckedOutput*& installed() {
    static CheckedOutput* buffer = nullptr;
    return buffer;
}

}  // namespace

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_descriptors()[static_cast<size_t>(fd)] = true;
        // The lowest free number is this one: the lower ones are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool closed_at_start(int fd) {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closed_descriptors()[static_cast<size_t>(fd)];
}

std::string_view standard_name(int fd) {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO ? STANDARD_NAMES[fd] : std::string_view();
}

void check_standard_output() {
    if (installed()) return;
    installed() = new CheckedOutput(STDOUT_FILENO);
    std::cout.rdbuf(installed());
}

std::optional<std::string> finish_standard_output() {
    std::cout.flush();
    if (installed())
        if (const int error = installed()->error(); error != 0) return std::strerror(error);
    const int copy = ::dup(STDOUT_FILENO);
    if (copy < 0) return std::nullopt;  // closed all along: nothing was written
    if (::close(copy) != 0 && errno != EINTR) return std::strerror(errno);
    return std::nullopt;
}

}  // namespace commands

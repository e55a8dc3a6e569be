// Every wait in a test has a deadline, and a wait that reaches it fails the test saying what
// it waited for: a fault shows as that line, not as the test runner's time-out with nothing
// said. The deadline is a guard against a hang only, far beyond what the awaited thing
// takes on a busy machine, so no verdict depends on the machine's speed. The failure is
// placed at the line that called the wait.
//
// - wait_until(what, done): polls done() until it holds.
// - wait_until(what, condition, lock, done): the same on a condition variable.
// - wait_for_stop(what, condition, lock, stop): a thread's body that runs until it is stopped.
// - wait_child(pid, what): the child's wait status once it ended; past the deadline the
//   child is killed (SIGKILL) and collected, and that status returned.
// - read_to_end(fd, what): everything a pipe gives until its writers close it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <mutex>
#include <source_location>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace test_support {

inline constexpr std::chrono::milliseconds HANG_GUARD{std::chrono::minutes(2)};

namespace deadline_detail {
using Where = std::source_location;
inline void gave_up(std::string_view what, std::chrono::milliseconds limit, const Where& where) {
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "gave up after " << limit.count() / 1000.0 << " s waiting for " << what;
}
}  // namespace deadline_detail

template <class Done>
bool wait_until(std::string_view what, Done&& done, std::chrono::milliseconds limit = HANG_GUARD,
                std::chrono::milliseconds step = std::chrono::milliseconds(10),
                const deadline_detail::Where& where = deadline_detail::Where::current()) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            deadline_detail::gave_up(what, limit, where);
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

template <class Condition, class Lock, class Done>
    requires std::same_as<Condition, std::condition_variable> || std::same_as<Condition, std::condition_variable_any>
bool wait_until(std::string_view what, Condition& condition, Lock& lock, Done&& done,
                std::chrono::milliseconds limit = HANG_GUARD,
                const deadline_detail::Where& where = deadline_detail::Where::current()) {
    if (condition.wait_for(lock, limit, done)) return true;
    deadline_detail::gave_up(what, limit, where);
    return false;
}

template <class Lock>
bool wait_for_stop(std::string_view what, std::condition_variable_any& condition, Lock& lock, std::stop_token stop,
                   std::chrono::milliseconds limit = HANG_GUARD,
                   const deadline_detail::Where& where = deadline_detail::Where::current()) {
    condition.wait_for(lock, stop, limit, [] { return false; });
    if (stop.stop_requested()) return true;
    deadline_detail::gave_up(what, limit, where);
    return false;
}

inline int wait_child(pid_t pid, std::string_view what, std::chrono::milliseconds limit = HANG_GUARD,
                      const deadline_detail::Where& where = deadline_detail::Where::current()) {
    int status = -1;
    const auto ended = [&] {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        return got == pid || (got < 0 && errno != EINTR);  // ended, or no such child to wait for
    };
    if (wait_until(what, ended, limit, std::chrono::milliseconds(5), where)) return status;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

inline std::string read_to_end(int fd, std::string_view what, std::chrono::milliseconds limit = HANG_GUARD,
                               const deadline_detail::Where& where = deadline_detail::Where::current()) {
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, int(left.count())) : 0;
        if (polled == 0) {
            deadline_detail::gave_up(what, limit, where);
            return text;
        }
        if (polled < 0) {
            if (errno == EINTR) continue;
            return text;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return text;
        }
        text.append(buffer, size_t(n));
    }
}

}  // namespace test_support

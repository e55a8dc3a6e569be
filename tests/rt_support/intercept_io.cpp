// System calls that may block, replaced so that the real-time checker sees them: file
// and pipe I/O, poll, and syscall() itself, through which libstdc++ waits on and wakes a
// futex for std::atomic::wait/notify. A futex wait is reported as a wait; any other
// syscall() as a syscall. Calls the C library makes internally (stdio's buffered writes,
// for one) bypass these entry points and are not seen.
#undef _FORTIFY_SOURCE  // the fortified open() is an inline wrapper that cannot be replaced
#include "rt_support/rt_hook.hpp"

#include <cstdarg>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
using rt_check::Kind;
using rt_check::hook::Call;
using rt_check::hook::Guard;
using rt_check::hook::Next;

constexpr Call k_read{Kind::syscall, "read"};
constexpr Call k_write{Kind::syscall, "write"};
constexpr Call k_pread{Kind::syscall, "pread"};
constexpr Call k_pwrite{Kind::syscall, "pwrite"};
constexpr Call k_open{Kind::syscall, "open"};
constexpr Call k_openat{Kind::syscall, "openat"};
constexpr Call k_close{Kind::syscall, "close"};
constexpr Call k_poll{Kind::syscall, "poll"};
constexpr Call k_syscall{Kind::syscall, "syscall"};
constexpr Call k_futex_wait{Kind::wait, "futex wait"};

using Syscall = long (*)(long, ...);

// Spelled out rather than taken with decltype, which would carry the headers' access
// attributes into the template argument.
using Read = ssize_t (*)(int, void*, size_t);
using Write = ssize_t (*)(int, const void*, size_t);
using Pread = ssize_t (*)(int, void*, size_t, off_t);
using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);
using Close = int (*)(int);
using Poll = int (*)(pollfd*, nfds_t, int);

constinit Next<Read> next_read{"read"};
constinit Next<Write> next_write{"write"};
constinit Next<Pread> next_pread{"pread"};
constinit Next<Pwrite> next_pwrite{"pwrite"};
constinit Next<Open> next_open{"open"};
constinit Next<OpenAt> next_openat{"openat"};
constinit Next<Close> next_close{"close"};
constinit Next<Poll> next_poll{"poll"};
constinit Next<Syscall> next_syscall{"syscall"};

[[gnu::constructor(102)]] void resolve_all()
{
    next_read.get(), next_write.get(), next_pread.get(), next_pwrite.get();
    next_open.get(), next_openat.get(), next_close.get(), next_poll.get(), next_syscall.get();
}

// The mode argument exists only when the flags create a file.
bool takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

bool is_futex_wait(long number, long op)
{
    if (number != SYS_futex)
        return false;
    constexpr long waits[] = {FUTEX_WAIT, FUTEX_WAIT_BITSET, FUTEX_LOCK_PI, FUTEX_LOCK_PI2, FUTEX_WAIT_REQUEUE_PI};
    long command = op & FUTEX_CMD_MASK;
    for (long w : waits)
        if (command == w)
            return true;
    return false;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size)
{
    Guard guard(k_read);
    return next_read.get()(fd, buffer, size);
}
ssize_t write(int fd, const void* buffer, size_t size)
{
    Guard guard(k_write);
    return next_write.get()(fd, buffer, size);
}
ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    Guard guard(k_pread);
    return next_pread.get()(fd, buffer, size, offset);
}
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    Guard guard(k_pwrite);
    return next_pwrite.get()(fd, buffer, size, offset);
}
int open(const char* path, int flags, ...)
{
    Guard guard(k_open);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return next_open.get()(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...)
{
    Guard guard(k_openat);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return next_openat.get()(dir, path, flags, mode);
}
int close(int fd)
{
    Guard guard(k_close);
    return next_close.get()(fd);
}
int poll(pollfd* fds, nfds_t count, int timeout)
{
    Guard guard(k_poll);
    return next_poll.get()(fds, count, timeout);
}

// The kernel takes at most six arguments; reading six whatever the caller passed is what
// the C library's own syscall() does.
long syscall(long number, ...) noexcept
{
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& x : a)
        x = va_arg(args, long);
    va_end(args);
    Guard guard(is_futex_wait(number, a[1]) ? k_futex_wait : k_syscall);
    return next_syscall.get()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"

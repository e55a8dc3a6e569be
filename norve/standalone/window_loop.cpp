/*
 * Opens the editor host and the three descriptors that can wake it, then multiplexes them with the
 * window's connection in a single poll. open() must succeed before run() or wake() has descriptors
 * to use. A wake-up from the timer, wake() or the connection leads to the same tick, whose result
 * decides whether the loop goes on; a quit signal ends it without one.
 */
#include "norve/standalone/window_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace norve_standalone {

namespace {

constexpr long TICK_NS = 16'000'000;  // about 60 ticks a second

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Empties a timerfd, eventfd or signalfd that poll reported readable.
void drain(int fd, size_t size) {
    // The largest of the three records, so `size` must not exceed it.
    char buffer[sizeof(signalfd_siginfo)];
    while (::read(fd, buffer, size) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::variant<std::unique_ptr<WindowLoop>, std::string> WindowLoop::open(std::unique_ptr<norve_editor::App> app,
                                                                        norve_editor::HostOptions options,
                                                                        const sigset_t& quit) {
    std::unique_ptr<WindowLoop> loop(new WindowLoop());
    options.parent = 0;
    options.quit_key = true;
    std::string error;
    loop->host_ = norve_editor::Host::open(std::move(app), options, error);
    if (loop->host_ == nullptr) return error;
    loop->timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    loop->wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    loop->signals_ = ::signalfd(-1, &quit, SFD_NONBLOCK | SFD_CLOEXEC);
    // Returning here destroys `loop`, whose destructor closes whichever descriptors did open and
    // skips those still -1.
    if (loop->timer_ < 0 || loop->wake_ < 0 || loop->signals_ < 0) return std::string("the editor's loop could not start");
    itimerspec every{{0, TICK_NS}, {0, TICK_NS}};
    ::timerfd_settime(loop->timer_, 0, &every, nullptr);
    return loop;
}

WindowLoop::~WindowLoop() {
    host_.reset();  // the editor closes before anything it used goes
    for (int fd : {timer_, wake_, signals_})
        if (fd >= 0) ::close(fd);
}

void WindowLoop::wake() {
    // An eventfd adds up what is written, so several wakes before the loop reads it merge into one
    // tick.
    const uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WindowLoop::run(const std::function<void(norve_editor::Host&)>& ticked) {
    // The order matters: the checks below pick entries by index.
    pollfd fds[] = {{host_->window().connection_fd(), POLLIN, 0},
                    {timer_, POLLIN, 0},
                    {wake_, POLLIN, 0},
                    {signals_, POLLIN, 0}};
    // Ticks once before waiting; if that already returns false, `ticked` still runs once and poll
    // is never reached.
    bool open = host_->tick(now_seconds());
    if (ticked) ticked(*host_);
    while (open) {
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[3].revents != 0) {  // SIGINT, SIGTERM or SIGHUP, taken so that none stays pending
            drain(signals_, sizeof(signalfd_siginfo));
            return;
        }
        // Left unread, a descriptor stays readable and the next poll would return at once,
        // spinning the loop.
        if (fds[1].revents != 0) drain(timer_, sizeof(uint64_t));
        if (fds[2].revents != 0) drain(wake_, sizeof(uint64_t));
        open = host_->tick(now_seconds());
        if (ticked) ticked(*host_);
    }
}

}  // namespace norve_standalone

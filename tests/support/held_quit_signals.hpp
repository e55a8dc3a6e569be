// For tests that run the standalone host on their own thread and end it with SIGTERM,
// SIGINT or SIGHUP sent to that thread: while this object lives the signals stay pending on the
// thread instead of ending the test program, and one that no run took (a run that ended
// before it was sent, or that failed before it listened) is dropped when it goes.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace test_support {

class HeldQuitSignals {
public:
    HeldQuitSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~HeldQuitSignals() {
        const timespec now{0, 0};
        while (sigtimedwait(&set_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldQuitSignals(const HeldQuitSignals&) = delete;
    HeldQuitSignals& operator=(const HeldQuitSignals&) = delete;

private:
    sigset_t set_{};
    sigset_t previous_{};
};

}  // namespace test_support

// The process's list of background threads: each runs under its name until it is asked to
// stop; stop_all() asks every one and returns only once all have ended; the list takes new
// threads again afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "background.hpp"
#include "support/deadline.hpp"
#include "support/thread_names.hpp"

namespace {

// Bodies that report when they run and then wait for their stop, as a check waits for a
// server that never answers.
struct Bodies {
    std::mutex lock;
    std::condition_variable_any changed;
    int running = 0, ended = 0;

    std::function<void(std::stop_token)> waiting() {
        return [this](std::stop_token stop) {
            std::unique_lock guard(lock);
            ++running;
            changed.notify_all();
            test_support::wait_for_stop("the thread's stop", changed, guard, stop);
            ++ended;
        };
    }
    void wait_running(int count) {
        std::unique_lock guard(lock);
        test_support::wait_until(fmt::format("{} bodies running", count), changed, guard, [&] { return running >= count; });
    }
};

TEST(Background, StopAllStopsAndJoinsEveryThread) {
    for (int round = 0; round < 2; ++round) {  // the list takes threads again after a stop
        Bodies bodies;
        const char* names[] = {"quorva-test-one", "quorva-test-two-and-more", "quorva-test-3"};
        for (const char* name : names) ASSERT_FALSE(background::start(name, bodies.waiting())) << name;
        bodies.wait_running(3);
        const auto running = test_support::thread_names();
        EXPECT_TRUE(running.contains("quorva-test-one"));
        EXPECT_TRUE(running.contains("quorva-test-two")) << "cut to the 15 bytes Linux keeps";
        EXPECT_TRUE(running.contains("quorva-test-3"));
        background::stop_all();
        {
            const std::lock_guard guard(bodies.lock);
            EXPECT_EQ(bodies.ended, 3) << round;
        }
        for (const auto& name : test_support::thread_names()) EXPECT_FALSE(name.starts_with("quorva-test")) << name;
    }
}

TEST(Background, ThreadsThatEndedAreGoneBeforeAnyStop) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(background::start("quorva-short", [&](std::stop_token) { ++ran; }));
    background::stop_all();  // joins whatever is still listed
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace

// The audio-thread marks: per thread, nested, and freed again when a mark ends.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "norve/core/audio_thread.hpp"

namespace {

using norve_core::audio_thread::current;
using norve_core::audio_thread::Mark;

TEST(AudioThreadMark, NestedMarksLastUntilTheOutermostEnds) {
    EXPECT_FALSE(current());
    {
        Mark outer;
        {
            Mark inner;
            EXPECT_TRUE(current());
        }
        EXPECT_TRUE(current());
        bool other_thread_marked = true;
        std::thread([&] { other_thread_marked = current(); }).join();
        EXPECT_FALSE(other_thread_marked);
    }
    EXPECT_FALSE(current());
}

TEST(AudioThreadMark, SlotsAreReusedAfterTheirMarksEnd) {
    // Far more marks over time than the table holds, each on a thread of its own.
    for (size_t round = 0; round < 3 * norve_core::audio_thread::MAX_MARKED_THREADS; ++round) {
        bool marked = false;
        std::thread([&] {
            Mark mark;
            marked = current();
        }).join();
        ASSERT_TRUE(marked) << round;
    }
}

}  // namespace

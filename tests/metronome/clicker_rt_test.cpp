// The click on a checked audio thread: rendering, across a tempo change, never allocates,
// frees, locks or waits.
#include <gtest/gtest.h>

#include <vector>

#include "metronome/clicker.hpp"
#include "rt_support/rt_check.hpp"

namespace {

TEST(ClickerRealTime, RenderMakesNoForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    auto m = metronome::Metronome::create();
    m->tempo = 300;
    m->beats = 12;
    m->subdivision = 3;
    metronome::start(*m);
    metronome::Clicker clicker(96000);
    std::vector<float> left(4096), right(4096);
    float* channels[] = {left.data(), right.data()};
    rt_check::reset();
    {
        rt_check::AudioThreadScope scope;
        for (int i = 0; i < 200; ++i) {
            if (i == 100) m->tempo = 97;
            clicker.render(*m, channels, 0, 4096);
        }
    }
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
}

}  // namespace

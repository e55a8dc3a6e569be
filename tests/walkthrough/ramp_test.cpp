// Parameter ramps: chaining, easing on the 60 Hz tick, ends and their removal.
#include "walkthrough/ramp.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "params.hpp"

namespace {

using walkthrough::Action;
using walkthrough::Cue;
using walkthrough::Ramp;

constexpr uint32_t RATE = 48000;
constexpr uint32_t GATE = params::ids::GATE_LEVEL;  // 0..10

// Passing an end and an end value makes the event a ramp; the same Param with both left empty is a
// plain set.
Cue ramp_event(double time, double value, double end, double end_value, uint32_t id = GATE) {
    return {time, {Action::Param{id, value, end, end_value}}};
}

TEST(BuildRamp, ChainsOnlyWhenTheMotionTurns) {
    using Points = std::vector<std::pair<double, double>>;
    // An event of another kind at the very moment where the two ramps meet.
    const Cue press{1, {Action::Press{}}};
    const Cue other_id = ramp_event(1, 0, 2, 5, params::ids::GATE_TIME);
    struct Case {
        const char* what;
        std::vector<Cue> events;
        Points breakpoints;
        bool smooth;
        std::vector<size_t> merged;
    };
    // A chain needs the same parameter, a start at the previous end, the same value there and a
    // change of direction. The merged sweep keeps its first and last times but spreads the turns
    // by distance: legs of 8 and 2 over 2 s turn at 8 / 10 x 2 = 1.6, and legs of 4, 2 and 2 over
    // 3 s turn at 1.5 and 2.25. The last column holds the indices of the events absorbed, which is
    // why a skipped event in between gives 2.
    const Case cases[] = {
        {"one direction stays two ramps", {ramp_event(0, 0, 1, 5), ramp_event(1, 5, 2, 10)}, {{0, 0}, {1, 5}}, false, {}},
        {"there and back is one smooth sweep", {ramp_event(0, 0, 1, 5), ramp_event(1, 5, 2, 0)},
         {{0, 0}, {1, 5}, {2, 0}}, true, {1}},
        {"the turn moves to where the distance puts it", {ramp_event(0, 0, 1, 8), ramp_event(1, 8, 2, 6)},
         {{0, 0}, {1.6, 8}, {2, 6}}, true, {1}},
        {"a press ends the chain", {ramp_event(0, 0, 1, 5), press, ramp_event(1, 5, 2, 0)}, {{0, 0}, {1, 5}}, false, {}},
        {"other parameters are passed over", {ramp_event(0, 0, 1, 5), other_id, ramp_event(1, 5, 2, 0)},
         {{0, 0}, {1, 5}, {2, 0}}, true, {2}},
        {"a flat leg keeps the first segment", {ramp_event(0, 0, 1, 5), ramp_event(1, 5, 2, 5), ramp_event(2, 5, 3, 0)},
         {{0, 0}, {1, 5}}, false, {}},
        {"a later start breaks the chain", {ramp_event(0, 0, 1, 5), ramp_event(1.001, 5, 2, 0)}, {{0, 0}, {1, 5}}, false, {}},
        {"a different start value breaks the chain", {ramp_event(0, 0, 1, 5), ramp_event(1, 4, 2, 0)}, {{0, 0}, {1, 5}}, false, {}},
        {"a plain set of the parameter breaks the chain",
         {ramp_event(0, 0, 1, 5), {1, {Action::Param{GATE, 5, {}, {}}}}, ramp_event(1, 5, 2, 0)}, {{0, 0}, {1, 5}}, false, {}},
        {"three legs spread by distance", {ramp_event(0, 0, 1, 4), ramp_event(1, 4, 2, 2), ramp_event(2, 2, 3, 4)},
         {{0, 0}, {1.5, 4}, {2.25, 2}, {3, 4}}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        // The index names the event that begins the ramp; the events after it are searched for
        // more legs.
        const auto ramp = walkthrough::build_ramp(c.events, 0);
        ASSERT_TRUE(ramp) << c.what;
        EXPECT_EQ(ramp->breakpoints, c.breakpoints) << c.what;
        EXPECT_EQ(ramp->smooth, c.smooth) << c.what;
        EXPECT_EQ(ramp->merged, c.merged) << c.what;
        EXPECT_EQ(ramp->end_time, c.breakpoints.back().first) << c.what;
        EXPECT_EQ(ramp->start_value, 0) << c.what;
    }
    // A plain set has no end, so there is no ramp to build.
    const std::vector<Cue> plain = {{0, {Action::Param{GATE, 5, {}, {}}}}};
    EXPECT_FALSE(walkthrough::build_ramp(plain, 0));
}

// A one-second ramp 0 -> 10: the value holds between 60 Hz ticks, follows the ease-out
// curve at each tick, and is exactly the end value from the end sample on.
TEST(RampValue, StepsOnTicksAndEndsExactly) {
    const std::vector<Cue> events = {ramp_event(0, 0, 1, 10)};
    const Ramp ramp = *walkthrough::build_ramp(events, 0);
    constexpr uint32_t TICK = RATE / 60;  // 800 samples
    for (uint64_t tick = 0; tick < 60; ++tick) {
        const double u = double(tick) / 60;
        // The curve rises fast and settles slowly: at tick 30, u is 0.5 and the value is 10 x (1 -
        // 2.5 x 0.125) = 6.875.
        const double expected = 10 * (1 - (1 + 3 * u) * std::pow(1 - u, 3));
        EXPECT_DOUBLE_EQ(ramp.value_at(tick * TICK, RATE), expected) << tick;
        // The last sample of a tick must equal its first exactly, since the value is held and not
        // recomputed per sample.
        EXPECT_EQ(ramp.value_at(tick * TICK + TICK - 1, RATE), ramp.value_at(tick * TICK, RATE)) << tick;
    }
    // The sample before the end still belongs to tick 59, where the curve gives about 9.9998. The
    // end value therefore comes from reaching the end, not from the curve.
    EXPECT_LT(ramp.value_at(RATE - 1, RATE), 10.0);
    EXPECT_EQ(ramp.value_at(RATE, RATE), 10.0);
    EXPECT_EQ(ramp.value_at(5 * RATE, RATE), 10.0);
}

TEST(RampValue, SmoothSweepUsesCosineEasingPerLeg) {
    const std::vector<Cue> events = {ramp_event(0, 0, 1, 5), ramp_event(1, 5, 2, 0)};
    const Ramp ramp = *walkthrough::build_ramp(events, 0);
    struct Case {
        uint64_t position;
        double value;
    };
    // The legs are equally long, so the turn stays at 1 s. Cosine easing is halfway at half time,
    // giving 2.5; the ease-out of a single ramp would already be at about 3.44.
    const Case cases[] = {{0, 0}, {RATE / 2, 2.5}, {RATE, 5}, {RATE + RATE / 2, 2.5}, {2 * RATE, 0}};
    for (const auto& c : cases) EXPECT_NEAR(ramp.value_at(c.position, RATE), c.value, 1e-12) << c.position;
}

TEST(ApplyRamps, SetsValuesAndDropsEndedRamps) {
    params::ProParams params;
    walkthrough::Ramps ramps;
    // The two ramps move different parameters, so neither absorbs the other and each is built from
    // its own index.
    const std::vector<Cue> events = {ramp_event(0, 0, 1, 10), ramp_event(0, 0, 2, 10, params::ids::GATE_TIME)};
    ramps.emplace(GATE, *walkthrough::build_ramp(events, 0));
    ramps.emplace(params::ids::GATE_TIME, *walkthrough::build_ramp(events, 1));
    // Only ends after the given position count. At sample 48000 the first ramp's end is no longer
    // ahead, so the second's is returned, and at 96000 nothing is left.
    EXPECT_EQ(walkthrough::next_ramp_end(ramps, RATE, 0), RATE);
    EXPECT_EQ(walkthrough::next_ramp_end(ramps, RATE, RATE), 2 * RATE);
    // The rate and the position are the same number here, because one second at 48000 is sample
    // 48000. The first ramp ends right there: its end value must be set before it is dropped, or
    // the parameter would stop short of 10.
    walkthrough::apply_ramps(ramps, params, RATE, RATE, 1.0);
    EXPECT_EQ(params.get_plain(GATE), 10.0);
    EXPECT_EQ(ramps.size(), 1u);
    EXPECT_TRUE(ramps.contains(params::ids::GATE_TIME));
    EXPECT_FALSE(walkthrough::next_ramp_end(ramps, RATE, 2 * RATE));
}

TEST(SamplePositions, RoundHalfAwayAndSaturate) {
    struct Case {
        double time;
        uint64_t position;
    };
    // Half a sample rounds up to 1, and negative times and NaN give 0. The huge time must be
    // caught before the conversion, as casting an out-of-range double to an integer is undefined
    // in C++.
    const Case cases[] = {{0, 0},          {1.0 / 96000, 1}, {0.5 / 48000, 1}, {-1, 0},
                          {std::nan(""), 0}, {1e300, UINT64_MAX}, {2.0, 96000}};
    for (const auto& c : cases) EXPECT_EQ(walkthrough::position_of(c.time, RATE), c.position) << c.time;
}

}  // namespace

// Noise gate: thresholds and timing from the knob laws, the sliding window maximum, the
// open / band / closed behaviour, and robustness against hostile input.
#include "dsp/gate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace {

using dsp::gate::Gate;
using dsp::gate::WindowPeak;

std::vector<float> gate_run(Gate& gate, const std::vector<float>& input) {
    std::vector<float> gains;
    const size_t block = gate.gains().size();
    for (size_t at = 0; at < input.size(); at += block) {
        const size_t n = std::min(block, input.size() - at);
        gate.process(std::span<const float>(input).subspan(at, n));
        gains.insert(gains.end(), gate.gains().begin(), gate.gains().begin() + n);
    }
    return gains;
}

Gate prepared_gate(float level, float time, float rate = 48000.0f, size_t block = 256) {
    Gate gate(48000.0f, 1);
    gate.prepare(rate, block);
    gate.configure({level, time});
    return gate;
}

TEST(Gate, ThresholdFollowsTheLevelKnob) {
    struct Case {
        float level;
        float threshold;
    };
    // -80 dB just above 0 rising 6 dB per step to -20 dB; 0 switches the gate off.
    constexpr Case cases[] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {5.0f, 0.00316228f}, {10.0f, 0.1f}, {12.0f, 0.1f},
                              {1e-6f, 1e-4f}};
    for (const auto& c : cases) {
        Gate gate = prepared_gate(c.level, 0.0f);
        EXPECT_NEAR(gate.threshold(), c.threshold, c.threshold * 1e-5f) << c.level;
        EXPECT_FLOAT_EQ(gate.close_threshold(), 0.3548134f * gate.threshold()) << c.level;
        EXPECT_EQ(gate.is_on(), c.threshold > 0.0f) << c.level;
    }
}

TEST(Gate, WindowIsThirtyMillisecondsAndNeverEmpty) {
    struct Case {
        float rate;
        size_t length;
    };
    constexpr Case cases[] = {{48000.0f, 1440}, {44100.0f, 1323}, {192000.0f, 5760}, {16.0f, 1}, {1.0f, 1}};
    for (const auto& c : cases) {
        Gate built(c.rate, 4);
        EXPECT_EQ(built.window().length(), c.length) << c.rate;
        Gate prepared(48000.0f, 4);
        prepared.prepare(c.rate, 4);
        EXPECT_EQ(prepared.window().length(), c.length) << c.rate;
    }
}

TEST(Gate, ReleaseAndAttackCoefficientsFollowTheTimeKnob) {
    struct Case {
        float time;
        float closed_db_per_second;
    };
    // Closed: 60 dB in 10 ms .. 1 s. Open: never faster than 40 dB per second.
    constexpr Case cases[] = {{0.0f, -6000.0f}, {5.0f, -600.0f}, {10.0f, -60.0f}, {-2.0f, -6000.0f}, {20.0f, -60.0f}};
    const float rate = 48000.0f;
    for (const auto& c : cases) {
        Gate gate = prepared_gate(5.0f, c.time, rate);
        EXPECT_NEAR(20.0 * std::log10(gate.release(false)) * rate, c.closed_db_per_second,
                    std::fabs(c.closed_db_per_second) * 1e-3)
            << c.time;
        EXPECT_NEAR(20.0 * std::log10(gate.release(true)) * rate, -40.0, 0.05) << c.time;
        EXPECT_FLOAT_EQ(gate.attack_step(), 1.0f / 24.0f);
    }
}

TEST(WindowPeak, MatchesABruteForceMaximum) {
    for (size_t length : {1u, 2u, 7u, 64u}) {
        WindowPeak window(length);
        std::deque<float> last;
        uint32_t state = 99;
        for (int i = 0; i < 2000; ++i) {
            state = state * 1664525u + 1013904223u;
            // Few distinct values, so equal values meet often.
            const float x = float((state >> 24) % 5);
            last.push_back(x);
            if (last.size() > length) last.pop_front();
            ASSERT_EQ(window.push(x), *std::max_element(last.begin(), last.end())) << length << " " << i;
            ASSERT_LE(window.count(), length);
        }
    }
}

TEST(Gate, LevelZeroLeavesTheGainsUntouched) {
    Gate gate = prepared_gate(5.0f, 0.0f);
    gate_run(gate, std::vector<float>(48000, 0.0f));
    ASSERT_EQ(gate.gains()[0], 0.0f);  // closed on silence
    gate.configure({0.0f, 0.0f});
    EXPECT_FALSE(gate.is_on());
    const uint64_t clock = gate.window().clock();
    const std::vector<float> loud(256, 0.5f);
    gate.process(loud);
    for (float g : gate.gains()) EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(gate.window().clock(), clock);  // the window is not fed
}

// After a clear the window holds the threshold, so silence keeps unity gain for one window,
// then the closed gate follows the Gate Time law down to -60 dB and then to exact silence.
TEST(Gate, SilenceAfterClearHoldsThenDecaysToExactZero) {
    struct Case {
        float time;
        double seconds;
    };
    constexpr Case cases[] = {{0.0f, 0.01}, {5.0f, 0.1}, {10.0f, 1.0}};
    for (const auto& c : cases) {
        Gate gate = prepared_gate(4.0f, c.time);
        const std::vector<float> gains = gate_run(gate, std::vector<float>(96000, 0.0f));
        const size_t w = gate.window().length();
        for (size_t i = 0; i + 1 < w; ++i) ASSERT_EQ(gains[i], 1.0f) << i;
        EXPECT_LT(gains[w - 1], 1.0f);
        const auto zero = std::find(gains.begin(), gains.end(), 0.0f);
        ASSERT_NE(zero, gains.end()) << c.time;
        EXPECT_GT(*(zero - 1), 0.001f * 0.99f);
        const double fall = double(zero - gains.begin() - (w - 1)) / 48000.0;
        EXPECT_NEAR(fall, c.seconds, c.seconds * 0.01 + 2.0 / 48000.0) << c.time;
        EXPECT_TRUE(std::all_of(zero, gains.end(), [](float g) { return g == 0.0f; }));
        EXPECT_FALSE(gate.is_open());
    }
}

TEST(Gate, OneSampleAtTheThresholdReopensWithinHalfAMillisecond) {
    Gate gate = prepared_gate(5.0f, 0.0f);
    gate_run(gate, std::vector<float>(4800, 0.0f));
    ASSERT_EQ(gate.current(), 0.0f);
    std::vector<float> input(48, 0.0f);
    input[0] = -gate.threshold();  // magnitude counts
    const std::vector<float> gains = gate_run(gate, input);
    EXPECT_TRUE(gate.is_open());
    for (size_t i = 0; i < 23; ++i) EXPECT_NEAR(gains[i], float(i + 1) / 24.0f, 1e-5f) << i;
    EXPECT_EQ(gains[23], 1.0f);
}

// A decaying note whose 30 ms peak stays inside the 9 dB band is attenuated by at most 18 dB,
// never faster than 40 dB per second, and the attenuation only grows.
TEST(Gate, NoteDecayingInsideTheBandFadesGently) {
    Gate gate = prepared_gate(6.0f, 3.0f);
    const float t = gate.threshold();
    std::vector<float> input(48000);
    for (size_t i = 0; i < input.size(); ++i) {
        const float envelope = t * (0.98f - 0.55f * float(i) / float(input.size()));  // ends at 0.43 t (-7.3 dB)
        input[i] = envelope * std::sin(2.0f * 3.14159265f * 110.0f * float(i) / 48000.0f);
    }
    const std::vector<float> gains = gate_run(gate, input);
    EXPECT_TRUE(gate.is_open());
    const float floor = std::pow(10.0f, -18.0f / 20.0f);
    for (size_t i = 1; i < gains.size(); ++i) {
        ASSERT_GE(gains[i], floor * 0.999f) << i;
        ASSERT_LE(gains[i], gains[i - 1]) << i;
        ASSERT_GE(gains[i], gains[i - 1] * gate.release(true) * 0.99999f) << i;
    }
    EXPECT_LT(gains.back(), 0.5f);  // it did fade
}

TEST(Gate, SwitchingOnWhileSignalIsPresentStartsOpenAtUnity) {
    Gate gate = prepared_gate(0.0f, 0.0f);
    gate.configure({5.0f, 0.0f});
    const std::vector<float> gains = gate_run(gate, std::vector<float>(1000, 0.001f));  // below the threshold
    EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](float g) { return g == 1.0f; }));
}

TEST(Gate, ThresholdChangeKeepsAClosedGateClosed) {
    Gate gate = prepared_gate(5.0f, 0.0f);
    gate_run(gate, std::vector<float>(4800, 0.0f));
    ASSERT_FALSE(gate.is_open());
    gate.configure({7.0f, 0.0f});
    const std::vector<float> gains = gate_run(gate, std::vector<float>(256, 0.0f));
    EXPECT_FALSE(gate.is_open());
    EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](float g) { return g == 0.0f; }));
}

TEST(Gate, ThresholdChangeReturnsAnOpenGateTowardsUnity) {
    Gate gate = prepared_gate(6.0f, 0.0f);
    const float t = gate.threshold();
    // Drive the gain down inside the band with a steady level at -4.4 dB.
    gate_run(gate, std::vector<float>(9600, 0.6f * t));
    ASSERT_TRUE(gate.is_open());
    const float faded = gate.current();
    ASSERT_LT(faded, 0.9f);
    // Lowering the threshold puts the same level above it: the gain ramps back to 1.
    gate.configure({5.0f, 0.0f});
    gate_run(gate, std::vector<float>(48, 0.6f * t));
    EXPECT_EQ(gate.current(), 1.0f);
}

TEST(Gate, BlockLongerThanTheGainArrayIsCutAtItsLength) {
    Gate gate = prepared_gate(5.0f, 0.0f, 48000.0f, 8);
    const uint64_t clock = gate.window().clock();
    const std::vector<float> input(20, 0.5f);
    gate.process(input);
    EXPECT_EQ(gate.gains().size(), 8u);
    EXPECT_EQ(gate.window().clock(), clock + 8);
}

TEST(Gate, PrepareSizesTheGainsAndClears) {
    Gate gate = prepared_gate(5.0f, 0.0f);
    gate_run(gate, std::vector<float>(4800, 0.0f));
    for (size_t block : {0u, 1u, 512u}) {
        gate.prepare(44100.0f, block);
        EXPECT_EQ(gate.gains().size(), std::max<size_t>(1, block));
        EXPECT_TRUE(std::all_of(gate.gains().begin(), gate.gains().end(), [](float g) { return g == 1.0f; }));
        EXPECT_TRUE(gate.is_open());
        EXPECT_EQ(gate.settings().level, 5.0f);  // settings survive
    }
}

// The engine zeroes undefined and huge input before the gate, but the gate itself must not be
// left stuck by one: its gains stay within 0..1 and silence still closes it afterwards.
TEST(Gate, HostileSamplesDoNotPoisonLaterBlocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (float bad : {nan, inf, -inf, denormal}) {
        Gate gate = prepared_gate(5.0f, 0.0f);
        std::vector<float> input(256, 0.01f);
        input[100] = bad;
        const std::vector<float> first = gate_run(gate, input);
        const std::vector<float> later = gate_run(gate, std::vector<float>(9600, 0.0f));
        for (float g : first) ASSERT_TRUE(g >= 0.0f && g <= 1.0f) << bad;
        for (float g : later) ASSERT_TRUE(g >= 0.0f && g <= 1.0f) << bad;
        EXPECT_EQ(later.back(), 0.0f) << bad;
    }
}

}  // namespace

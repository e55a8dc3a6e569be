// Tone stack: the worked response of circuit 1 at the middle knobs, the mode weights, the
// settled output, the continuity of the bass pot taper, stability over knobs and rates, and
// the block path equal to stepping.
#include "dsp/tonestack.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <span>
#include <vector>

namespace {

using dsp::filters::Biquad;
using dsp::tonestack::ToneParams;
using dsp::tonestack::ToneStack;
using cd = std::complex<double>;

cd response(const Biquad& q, double freq, double rate) {
    const cd z1 = std::polar(1.0, -2.0 * M_PI * freq / rate);
    return (double(q.b0) + double(q.b1) * z1 + double(q.b2) * z1 * z1) /
           (1.0 + double(q.a1) * z1 + double(q.a2) * z1 * z1);
}

// The whole stack's transfer function at freq, from its sections and weights.
cd stack_response(const ToneStack& t, double freq, double rate) {
    const auto s = t.sections();
    auto h = [&](const Biquad& q) { return response(q, freq, rate); };
    const cd c1 = 12.0 * h(s.a) + 4.0 * h(s.b);
    const cd c2 = 6.0 * h(s.f) + 1.4 * h(s.c);
    const cd c3 = h(s.mid_peak) * (1.5 * h(s.d) + 8.0 * h(s.e));
    return h(s.presence_peak) *
           (double(t.weight(0)) * c1 + double(t.weight(1)) * c2 + double(t.weight(2)) * c3);
}

TEST(ToneStack, CircuitOneScoopsTheLowMids) {
    const ToneStack t(48000.0f, ToneParams{0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    struct Case { double hz; double db; };
    constexpr Case cases[] = {{50.0, -0.3}, {500.0, -10.7}, {1000.0, -4.0}, {10000.0, 4.6}};
    for (const auto& c : cases)
        EXPECT_NEAR(20.0 * std::log10(std::abs(stack_response(t, c.hz, 48000.0))), c.db, 0.06) << c.hz;
}

// step() must realise the transfer function the sections describe.
TEST(ToneStack, ProcessFollowsTheSectionResponse) {
    ToneStack t(44100.0f, ToneParams{0.4f, -0.6f, 0.8f, 0.5f, 1.3f});
    const double freq = 2205.0, rate = 44100.0;  // 20 samples per cycle
    std::complex<double> acc = 0.0;
    const int settle = 44100, count = 4410;
    for (int i = 0; i < settle + count; ++i) {
        const double w = 2.0 * M_PI * freq * i / rate;
        const float y = t.step(float(std::sin(w)));
        if (i >= settle) acc += double(y) * cd(std::cos(w), -std::sin(w));
    }
    const double measured = std::abs(acc) * 2.0 / count;
    EXPECT_NEAR(measured / std::abs(stack_response(t, freq, rate)), 1.0, 1e-3);
}

TEST(ToneStack, ModeWeights) {
    struct Case { float model; float w1, w2, w3; };
    constexpr Case cases[] = {{0.0f, 1, 0, 0}, {2.0f, 0, 0, 1}, {1.5f, 0, 0.5f, 0.5f},
                              {0.5f, 0.5f, 0.5f, 0}, {1.0f, 0, 1, 0}, {-3.0f, 1, 0, 0}, {7.0f, 0, 0, 1}};
    for (const auto& c : cases) {
        const ToneStack t(48000.0f, ToneParams{0, 0, 0, 0, c.model});
        EXPECT_FLOAT_EQ(t.weight(0), c.w1) << c.model;
        EXPECT_FLOAT_EQ(t.weight(1), c.w2) << c.model;
        EXPECT_FLOAT_EQ(t.weight(2), c.w3) << c.model;
    }
}

// Only section D passes DC (10000 / 158000), and only circuit 3 uses it. Section E's zero at DC
// is not exact once its coefficients are rounded to f32 (its poles sit close to DC), so the
// settled value is the worked one within 2 %.
TEST(ToneStack, SettledOutputIsTheDcPathOfCircuitThree) {
    for (float model : {0.0f, 0.5f, 1.5f, 2.0f}) {
        ToneStack t(48000.0f, ToneParams{0.3f, -0.2f, 0.1f, 0.7f, model});
        const float w3 = t.weight(2);
        for (float x : {0.0f, 1.0f, -20.0f}) {
            const float y = t.settle(x);
            EXPECT_NEAR(y, w3 * 1.5f * 0.063291f * x, 0.02f * std::fabs(w3 * 0.095f * x) + 1e-7f) << model;
            for (int i = 0; i < 100; ++i) ASSERT_NEAR(t.step(x), y, 1e-4f * (1.0f + std::fabs(x)));
        }
    }
    ToneStack t(48000.0f, ToneParams{});
    t.settle(0.0f);
    for (const Biquad* q : {&t.sections().a, &t.sections().e, &t.sections().presence_peak}) {
        EXPECT_EQ(q->s1, 0.0f);
        EXPECT_EQ(q->s2, 0.0f);
    }
}

// The bass pot's two taper branches meet at m = 0.5 (low = -1/99): no jump in circuit 3.
TEST(ToneStack, BassTaperIsContinuous) {
    const float low = -1.0f / 99.0f;
    const ToneStack below(48000.0f, ToneParams{low - 1e-4f, 0, 0, 0, 2.0f});
    const ToneStack above(48000.0f, ToneParams{low + 1e-4f, 0, 0, 0, 2.0f});
    for (double hz : {40.0, 100.0, 400.0}) {
        const double a = std::abs(stack_response(below, hz, 48000.0));
        const double b = std::abs(stack_response(above, hz, 48000.0));
        EXPECT_NEAR(20.0 * std::log10(a / b), 0.0, 0.01) << hz;
    }
}

bool stable(const Biquad& q) {
    // Poles of z^2 + a1 z + a2 strictly inside the unit circle (a first-order section has a2 = 0).
    return std::isfinite(q.a1) && std::isfinite(q.a2) && std::fabs(q.a2) < 1.0f &&
           std::fabs(q.a1) < 1.0f + q.a2;
}

TEST(ToneStack, EverySectionIsStableOverKnobsAndRates) {
    const float positions[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
        for (float low : positions)
            for (float mid : positions)
                for (float high : positions)
                    for (float presence : {-1.0f, 1.0f})
                        for (float model : {0.0f, 1.0f, 2.0f}) {
                            const ToneStack t(rate, ToneParams{low, mid, high, presence, model});
                            const auto s = t.sections();
                            for (const Biquad* q : {&s.a, &s.b, &s.f, &s.c, &s.d, &s.e, &s.mid_peak, &s.presence_peak})
                                ASSERT_TRUE(stable(*q)) << rate << " " << low << " " << mid << " " << high << " " << model;
                        }
}

TEST(ToneStack, BlockProcessingEqualsSteppingToTheBit) {
    const std::vector<float> input = test_support::noise(2000, 3.0f, 17);
    const ToneParams settings[] = {{}, {1.0f, -1.0f, 0.5f, 1.0f, 2.0f}, {-1.0f, 1.0f, -0.5f, -1.0f, 1.3f}};
    // Blocks shorter than, as long as and longer than the peaks' lag behind the input
    // sections: each block must leave every section where step() would.
    const size_t blocks[] = {1, 2, 3, 4, 37};
    for (const ToneParams& p : settings) {
        for (float rate : {44100.0f, 192000.0f}) {
            for (size_t block : blocks) {
                ToneStack stepped(rate, p), blocked = stepped;
                std::vector<float> expected = input, actual = input;
                for (float& y : expected) y = stepped.step(y);
                for (size_t at = 0; at < actual.size(); at += block)
                    blocked.process(std::span(actual.data() + at, std::min<size_t>(block, actual.size() - at)));
                EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float)))
                    << "model " << p.model << " rate " << rate << " block " << block;
            }
        }
    }
}

}  // namespace

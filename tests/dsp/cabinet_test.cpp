/*
 * Checks the cabinet model from its knob laws to its sample output. Knobs become ShapeSettings,
 * configure turns these into filter coefficients, and step or process runs samples through one
 * filter set per phase. The inner state is read through view, which refers to the live shape, so
 * what it shows changes with later calls. A shape carries filter and envelope state from call to
 * call, so tests that compare two shapes must start them from equal states. Runs that should do
 * the same arithmetic are compared exactly, while values worked out by formula get a tolerance.
 */
#include "dsp/cabinet.hpp"
#include "dsp/cabinet_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/noise.hpp"

using dsp::cabinet::CabinetShape;
using dsp::cabinet::ShapeSettings;
using dsp::mapping::CabinetKnobs;

namespace {

// Feeds one non-zero sample and then zeros, continuing from whatever state the shape holds: a used
// shape must be reset or prepared first for a clean response. The default amplitude is far below
// the level at which the level factor starts to drop, so the response stays that of a quiet
// signal.
std::vector<float> impulse_response(CabinetShape& shape, size_t n, float amplitude = 0.01f) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = shape.step(i == 0 ? amplitude : 0.0f);
    return out;
}

}  // namespace

// The expected values follow 2^((k - 5) / 10) for the high scale, 2^((5 - k) / 5) for the low
// scale and 0.8 (k - 5) dB for the resonance. Knob 0 thus gives 0.7071, 2 and -4, and knob 5 is
// neutral in all three.
TEST(CabinetShapeSettings, KnobLaws) {
    struct Case { float knob; float high_scale; float low_scale; float resonance_db; };
    const Case cases[] = {
        {0.0f, 0.70710677f, 2.0f, -4.0f},
        {5.0f, 1.0f, 1.0f, 0.0f},
        {10.0f, 1.4142135f, 0.5f, 4.0f},
    };
    for (const auto& c : cases) {
        const auto s = ShapeSettings::from_knobs({0, 0, c.knob, c.knob, c.knob, true});
        EXPECT_NEAR(s.high_scale, c.high_scale, 1e-6f) << c.knob;
        EXPECT_NEAR(s.low_scale, c.low_scale, 1e-6f) << c.knob;
        EXPECT_NEAR(s.resonance_offset, c.resonance_db, 1e-5f) << c.knob;
        EXPECT_EQ(s.reference, 1.0717734f);
        EXPECT_FALSE(s.open_back);
    }
    // Resonance 5 leaves the peak gains exactly as in the table.
    EXPECT_EQ(ShapeSettings::from_knobs({0, 0, 5.0f, 5.0f, 5.0f, true}).resonance_offset, 0.0f);
}

// Rows run from 0 to 3, and larger indices fall back to the last row, which keeps table lookups in
// range. The knobs' switch is true for a closed back, the reverse of open_back.
TEST(CabinetShapeSettings, RowsClampAndBackFollowsSwitch) {
    const auto s = ShapeSettings::from_knobs({7, 12, 5.0f, 5.0f, 5.0f, false});
    EXPECT_EQ(s.speaker_row, 3u);
    EXPECT_EQ(s.microphone_row, 3u);
    EXPECT_TRUE(s.open_back);
}

// A shape is usable without a call to configure. The stored defaults match knobs of 5.5, 5.5 and
// 5: 2^0.05 = 1.03526 and 0.8 * 0.5 = 0.4. Those two are compared with a tolerance because
// from_knobs computes them, while the neutral low scale is exactly 1.
TEST(CabinetShape, ConstructionUsesTheParameterDefaults) {
    CabinetShape shape(48000.0f);
    const ShapeSettings expected{0, 0, 1.0352648f, 1.0f, 0.4000001f, 1.0717734f, false};
    EXPECT_EQ(view(shape).settings(), expected);
    const auto from_defaults = ShapeSettings::from_knobs(CabinetKnobs{});
    EXPECT_NEAR(from_defaults.high_scale, expected.high_scale, 1e-6f);
    EXPECT_NEAR(from_defaults.resonance_offset, expected.resonance_offset, 1e-5f);
    EXPECT_EQ(from_defaults.low_scale, expected.low_scale);
}

TEST(CabinetShape, BaseRateAndPhaseCount) {
    struct Case { float rate; float base; uint32_t phases; };
    // A rate at 2, 4 or 8 times 44100 or 48000 is split into that many phases, and the base
    // becomes the exact standard rate. The match allows a small deviation: 96000.3 still counts as
    // twice 48000, but 96000.6 does not. Other rates, including three times 48000, run as their
    // own base with one phase.
    const Case cases[] = {
        {44100.0f, 44100.0f, 1}, {48000.0f, 48000.0f, 1},   {96000.3f, 48000.0f, 2},
        {96000.6f, 96000.6f, 1}, {192000.0f, 48000.0f, 4},  {384000.0f, 48000.0f, 8},
        {88200.0f, 44100.0f, 2}, {176400.0f, 44100.0f, 4},  {352800.0f, 44100.0f, 8},
        {32000.0f, 32000.0f, 1}, {144000.0f, 144000.0f, 1},
    };
    for (const auto& c : cases) {
        CabinetShape shape(c.rate);
        EXPECT_EQ(view(shape).base_rate(), c.base) << c.rate;
        EXPECT_EQ(view(shape).phases(), c.phases) << c.rate;
    }
}

// At twice the base rate, samples go to the two filter sets in turn, so even outputs come from set
// 0 and odd ones from set 1. The doubled shape needs 512 samples for set 0 to see the same 256 as
// the base shape.
TEST(CabinetShape, InterleavedSetsAtTwiceTheBaseRate) {
    CabinetShape base(48000.0f);
    CabinetShape doubled(96000.0f);
    const auto expected = impulse_response(base, 256);
    const auto got = impulse_response(doubled, 512);
    for (size_t n = 0; n < 256; ++n) {
        // Sample 0 went through set 0 only; set 1 never saw a non-zero input.
        EXPECT_EQ(got[2 * n + 1], 0.0f) << n;
        // At a quiet level the level factor is the same, so set 0 at 96 kHz is the 48 kHz chain.
        EXPECT_EQ(got[2 * n], expected[n]) << n;
    }
}

TEST(CabinetShape, RateChangeFollowsTheNewBaseRate) {
    CabinetShape moved(48000.0f);
    // Settings away from the defaults, so that a prepare that lost them would show in the
    // comparison with the fresh shape.
    const auto settings = ShapeSettings::from_knobs({2, 1, 3.0f, 7.0f, 4.0f, false});
    moved.configure(settings);
    impulse_response(moved, 100, 0.5f);  // leave state behind that the change must clear
    moved.prepare(88200.0f, 256);
    EXPECT_EQ(view(moved).phases(), 2u);
    EXPECT_EQ(view(moved).base_rate(), 44100.0f);

    CabinetShape fresh(44100.0f);
    fresh.configure(settings);
    const auto expected = impulse_response(fresh, 200);
    const auto got = impulse_response(moved, 400);
    for (size_t n = 0; n < 200; ++n) EXPECT_EQ(got[2 * n], expected[n]) << n;
}

TEST(CabinetShape, LevelFactorFollowsTheEnvelope) {
    // The level factor starts to fall at half the stored reference. Above it the factor goes with
    // the square root of reference over level: 4 times the reference gives 1/2, and 16 times gives
    // 1/4.
    const float reference = 1.0717734f * 0.5f;
    struct Case { float level; float factor_over_high_scale; };
    const Case cases[] = {{0.0f, 1.0f}, {0.5f * reference, 1.0f}, {reference, 1.0f}, {4.0f * reference, 0.5f},
                          {16.0f * reference, 0.25f}};
    for (const auto& c : cases) {
        CabinetShape shape(48000.0f);
        // Half a second of a constant level: the 10 ms envelope has settled on it.
        for (int i = 0; i < 24000; ++i) shape.step(c.level);
        EXPECT_NEAR(view(shape).level_factor(), view(shape).settings().high_scale * c.factor_over_high_scale, 2e-4f)
            << c.level;
    }
}

TEST(CabinetShape, LevelIsTestedFirstAfterConfigureThenEvery32Samples) {
    CabinetShape shape(48000.0f);
    // Zero means that no level has been tested since configure; the first step replaces it, even
    // for a silent sample.
    EXPECT_EQ(view(shape).level_factor(), 0.0f);
    shape.step(0.0f);
    EXPECT_EQ(view(shape).level_factor(), view(shape).settings().high_scale);
    // These 31 loud samples complete the first 32 and must leave the factor alone. The 33rd sample
    // triggers the next test, which finds the raised envelope.
    for (int i = 1; i < 32; ++i) shape.step(100.0f);
    EXPECT_EQ(view(shape).level_factor(), view(shape).settings().high_scale) << "tested again before 32 samples";
    shape.step(100.0f);
    EXPECT_LT(view(shape).level_factor(), view(shape).settings().high_scale);

    // Configuring with unchanged settings still returns the factor to zero, so the next step tests
    // the level again.
    shape.configure(view(shape).settings());
    EXPECT_EQ(view(shape).level_factor(), 0.0f);
    // With the envelope cleared, the earlier loud samples no longer hold the factor down, and a
    // silent step gives the plain high scale.
    shape.reset();
    shape.step(0.0f);
    EXPECT_EQ(view(shape).level_factor(), view(shape).settings().high_scale);
}

TEST(CabinetShape, OpenBackLowersOnlyTheLowBand) {
    // An open back equals a closed back whose low scale is 5/7 smaller.
    auto open = ShapeSettings::from_knobs({1, 0, 5.0f, 5.0f, 5.0f, false});
    auto scaled = open;
    scaled.open_back = false;
    scaled.low_scale = open.low_scale * 0.71428573f;
    CabinetShape a(48000.0f), b(48000.0f), closed(48000.0f);
    a.configure(open);
    b.configure(scaled);
    auto plain = open;
    plain.open_back = false;
    closed.configure(plain);
    const auto& fa = view(a).filter_set(0);
    const auto& fb = view(b).filter_set(0);
    const auto& fc = view(closed).filter_set(0);
    EXPECT_EQ(fa.q.b0, fb.q.b0);
    EXPECT_EQ(fa.q.a1, fb.q.a1);
    EXPECT_EQ(fa.e.b0, fb.e.b0);
    EXPECT_EQ(fa.e.a2, fb.e.a2);
    // The equalities above would also hold if the switch did nothing, so the closed shape has to
    // differ here.
    EXPECT_NE(fa.q.a1, fc.q.a1);
    EXPECT_NE(fa.e.b0, fc.e.b0);
    EXPECT_EQ(fa.s.a1, fc.s.a1);
    EXPECT_EQ(fa.h1.a1, fc.h1.a1);
    EXPECT_EQ(fa.h2.a1, fc.h2.a1);
    // The level factor is set by the first step after configure, so both shapes take one before
    // the last comparisons. A silent sample gives them the same factor, leaving the back as the
    // one difference.
    a.step(0.0f);
    closed.step(0.0f);
    EXPECT_EQ(view(a).filter_set(0).b.b0, view(closed).filter_set(0).b.b0);
    EXPECT_EQ(view(a).filter_set(0).p.a1, view(closed).filter_set(0).p.a1);
}

TEST(CabinetShape, MicrophoneRowChoosesTheFinalHighPass) {
    struct Case { uint64_t mic; uint8_t order; float corner; };
    const Case cases[] = {{0, 1, 114.4f}, {1, 2, 48.4f}, {2, 1, 22.47f}, {3, 1, 80.74f}};
    for (const auto& c : cases) {
        CabinetShape shape(48000.0f);
        shape.configure(ShapeSettings::from_knobs({0, c.mic, 5.0f, 5.0f, 5.0f, true}));
        EXPECT_EQ(view(shape).final_order(), c.order) << c.mic;
        // The first-order corner: K = 1/tan(pi f / fs), a1 = (1 - K)/(1 + K).
        const double k = 1.0 / std::tan(M_PI * c.corner / 48000.0);
        // For row 0, K is about 133.55 and a1 about -0.98514. Row 1 has a final order of 2, yet
        // its h1 obeys the same formula.
        EXPECT_NEAR(view(shape).filter_set(0).h1.a1, (1.0 - k) / (1.0 + k), 1e-5) << c.mic;
    }
}

TEST(CabinetShape, ResponseIsStableAndVoiced) {
    // Every speaker row rings out and has a band-pass shape: little at 20 Hz and 16 kHz,
    // much more in the guitar's midrange.
    for (uint64_t speaker = 0; speaker < 4; ++speaker) {
        CabinetShape shape(48000.0f);
        shape.configure(ShapeSettings::from_knobs({speaker, 0, 5.5f, 5.5f, 5.0f, true}));
        const auto h = impulse_response(shape, 48000, 1.0f);
        // Sums the Fourier series at a single frequency. The result is not normalised, which is
        // enough because magnitudes are compared only with each other.
        auto magnitude = [&](double f) {
            double re = 0.0, im = 0.0;
            for (size_t n = 0; n < h.size(); ++n) {
                re += h[n] * std::cos(2.0 * M_PI * f * n / 48000.0);
                im -= h[n] * std::sin(2.0 * M_PI * f * n / 48000.0);
            }
            return std::hypot(re, im);
        };
        double tail = 0.0;
        // The last 1000 samples of a one-second response must have died away; a pole on or outside
        // the unit circle would keep the tail up.
        for (size_t n = 47000; n < h.size(); ++n) tail = std::max(tail, std::fabs(double(h[n])));
        EXPECT_LT(tail, 1e-6) << speaker;
        EXPECT_GT(magnitude(1900.0), 10.0 * magnitude(20.0)) << speaker;
        EXPECT_GT(magnitude(1900.0), 10.0 * magnitude(16000.0)) << speaker;
    }
}

TEST(CabinetShape, BlockProcessingEqualsSteppingToTheBit) {
    // A signal that swells and falls, so the level sections are redesigned inside blocks, run
    // at base and interleaved rates, with a first- and a second-order microphone high-pass, in
    // blocks that end before, on and after a level update, in place and into another buffer.
    std::vector<float> input = test_support::noise(3000, 1.0f, 29);
    // The gain changes every 400 samples through 0.01, 2.01 and 4.01, taking the level back and
    // forth across the point where the level factor begins to move.
    for (size_t i = 0; i < input.size(); ++i) input[i] *= 0.01f + 2.0f * float((i / 400) % 3);
    struct Case { float rate; uint64_t microphone; };
    const Case cases[] = {{48000.0f, 0}, {48000.0f, 1}, {44100.0f, 2}, {96000.0f, 1}};
    const size_t blocks[] = {1, 31, 32, 33, 256};
    for (const Case& c : cases) {
        for (size_t block : blocks) {
            for (bool in_place : {true, false}) {
                CabinetShape stepped(c.rate);
                stepped.configure(ShapeSettings::from_knobs({1, c.microphone, 3.0f, 7.0f, 6.0f, false}));
                // Copied before the first step, so both shapes start from the same state and
                // design.
                CabinetShape blocked = stepped;
                std::vector<float> expected = input, actual = input, out(input.size());
                for (float& y : expected) y = stepped.step(y);
                for (size_t at = 0; at < input.size(); at += block) {
                    // The last block may be shorter: 3000 samples in blocks of 256 leave 184.
                    const size_t n = std::min(block, input.size() - at);
                    blocked.process(actual.data() + at, (in_place ? actual.data() : out.data()) + at, n);
                }
                const std::vector<float>& got = in_place ? actual : out;
                // Comparing bytes is stricter than comparing floats, which would accept 0.0 for
                // -0.0.
                EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), expected.size() * sizeof(float)))
                    << c.rate << " Hz, microphone " << c.microphone << ", block " << block << ", in place " << in_place;
            }
        }
    }
}

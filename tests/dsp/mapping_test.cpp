// Amplifier voicing: the knob laws checked against their worked values.
#include "dsp/mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::mapping::AmpKnobs;
using dsp::mapping::AmpVoicing;

// Collects p[10] of the five triodes, which the stage tests read as how far each stage is mixed
// in.
std::array<float, 5> mixes(const AmpVoicing& v) {
    std::array<float, 5> out{};
    for (size_t k = 0; k < 5; ++k) out[k] = v.triodes[k].p[10];
    return out;
}

// The default grit knob maps to a grit of exactly 0, the neutral point where p[3], p[4] and p[8]
// vanish and p[9] is 1. Knob position 0 is an extreme instead, as GritExtremes shows.
TEST(AmpVoicing, DefaultKnobs) {
    const AmpVoicing v = AmpVoicing::from_knobs(AmpKnobs{});
    EXPECT_EQ(v.grit, 0.0f);
    for (const auto& t : v.triodes) {
        EXPECT_EQ(t.p[3], 0.0f);
        EXPECT_EQ(t.p[4], 0.0f);
        EXPECT_EQ(t.p[8], 0.0f);
        EXPECT_FLOAT_EQ(t.p[9], 1.0f);
        EXPECT_EQ(t.p[11], 0.0f);
    }
    EXPECT_EQ(mixes(v), (std::array<float, 5>{1, 1, 0, 0, 0}));
    EXPECT_FLOAT_EQ(v.tone.model, 0.5f);
    EXPECT_EQ(v.tone.low, 0.0f);
    EXPECT_FALSE(v.cold);
    EXPECT_EQ(v.stages, 2.0f);
}

TEST(AmpVoicing, StageKnobMixesAndColdSetting) {
    // Counting from 0, stage i has mix stage - i limited to 0..1, so 2.5 gives the third stage
    // 0.5. At 1.0 the floor of 1.1 leaves the second stage 0.1.
    struct Case { float stage; std::array<float, 5> mix; float p11_stage3; bool cold; };
    const Case cases[] = {
        {1.0f, {1, 0.1f, 0, 0, 0}, 0, false},  // never below 1.1
        {2.0f, {1, 1, 0, 0, 0}, 0, false},
        {2.5f, {1, 1, 0.5f, 0, 0}, 0, false},
        {5.0f, {1, 1, 1, 1, 1}, 0, false},
        {5.05f, {1, 1, 1, 1, 1}, 0.98f, true},
    };
    for (const auto& c : cases) {
        AmpKnobs k;
        k.stage = c.stage;
        const AmpVoicing v = AmpVoicing::from_knobs(k);
        const auto m = mixes(v);
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(m[i], c.mix[i], 1e-6f) << c.stage << " stage " << i;
        // Going past 5 adds no further mix. It sets the cold flag and raises p[11] on the fourth
        // triode alone.
        EXPECT_EQ(v.triodes[3].p[11], c.p11_stage3) << c.stage;
        for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(v.triodes[i].p[11], 0.0f);
        EXPECT_EQ(v.cold, c.cold) << c.stage;
        // The stored count is the raw knob value: it stays 1.0 even where the mixes use 1.1.
        EXPECT_EQ(v.stages, c.stage);
    }
}

TEST(AmpVoicing, DriveSetsTheInputGain) {
    // The gain law is 0.1 * 20000^((d + 1) / 2). At d = -1 it gives 0.1, which the floor lifts to
    // 0.5, and at d = 1 it gives 2000. A tolerance of 0 marks a row whose gain isn't compared in
    // the loop.
    struct Case { float drive; float d; float input_gain; float tolerance; };
    constexpr Case cases[] = {
        {0.0f, -1.0f, 0.5f, 1e-6f},      // the floor
        {5.0f, 0.2136f, 0.0f, 0.0f},     // already above zero at the middle
        {10.0f, 1.0f, 2000.0f, 0.5f},
    };
    for (const auto& c : cases) {
        AmpKnobs k;
        k.drive = c.drive;
        const AmpVoicing v = AmpVoicing::from_knobs(k);
        EXPECT_NEAR(v.drive, c.d, 1e-4f) << c.drive;
        if (c.tolerance > 0.0f) {
            EXPECT_NEAR(v.input_gain, c.input_gain, c.tolerance) << c.drive;
        }
    }
    // D = 0 gives 0.1 x 20000^(1/2).
    AmpKnobs k;
    k.drive = 5.0f;
    const AmpVoicing v = AmpVoicing::from_knobs(k);
    // Uses the drive value the code computed, not the rounded 0.2136, so rounding in the table
    // can't upset the check. The result is about 40.7.
    EXPECT_NEAR(v.input_gain, 0.1f * std::pow(20000.0f, (v.drive + 1.0f) / 2.0f), 0.01f);
}

TEST(AmpVoicing, GritExtremes) {
    // The outer p9 values are 10^0.2 and 10^-0.2, a swing of 4 dB either way. Only the later
    // stages take it, as the first keeps p[9] at 1.
    struct Case { float grit; float p3, p4, p8, p7_stage0, p9_later; };
    constexpr Case cases[] = {
        {0.0f, 3.0f, 4.0f, 5.0f, 0.0f, 1.585f},
        {10.0f, -0.2f, -0.5f, 0.0f, 1.0f, 0.631f},
    };
    for (const auto& c : cases) {
        AmpKnobs k;
        k.grit = c.grit;
        const AmpVoicing v = AmpVoicing::from_knobs(k);
        for (const auto& t : v.triodes) {
            EXPECT_FLOAT_EQ(t.p[3], c.p3);
            EXPECT_FLOAT_EQ(t.p[4], c.p4);
            EXPECT_FLOAT_EQ(t.p[8], c.p8);
        }
        EXPECT_FLOAT_EQ(v.triodes[0].p[7], c.p7_stage0);
        EXPECT_EQ(v.triodes[0].p[9], 1.0f);
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_NEAR(v.triodes[i].p[9], c.p9_later, 1e-3f);
            EXPECT_EQ(v.triodes[i].p[7], 0.0f);
            EXPECT_EQ(v.triodes[i].p[6], 0.0f);
        }
        // Only the first triode carries p[5] over into p[6]; the later ones hold 0 there.
        EXPECT_EQ(v.triodes[0].p[6], v.triodes[0].p[5]);
    }
}

TEST(AmpVoicing, PowerKnobs) {
    // Power runs linearly as -1 + 0.15 * knob, and the gain is 30 * 1000^((p + 1) / 2). Knob 10
    // gives p = 0.5 and 30 * 1000^0.75, about 5335.
    struct Case { float power_drive; float sag; float p; float power_gain; float q4; };
    constexpr Case cases[] = {
        {0.0f, 0.0f, -1.0f, 30.0f, -1.0f},   // sag 0 switches sag off
        {5.0f, 2.0f, -0.25f, 30.0f * 13.3352143f, 1.0f},  // 30 x 1000^0.375
        {10.0f, 10.0f, 0.5f, 5335.0f, 1.0f},
    };
    for (const auto& c : cases) {
        AmpKnobs k;
        k.power_drive = c.power_drive;
        k.sag = c.sag;
        const AmpVoicing v = AmpVoicing::from_knobs(k);
        EXPECT_NEAR(v.power, c.p, 1e-6f);
        EXPECT_EQ(v.tetrode.q[9], v.power);
        // Gains span 30 to 5335, so the error is measured as a ratio to keep the tolerance equally
        // strict for each row.
        EXPECT_NEAR(v.power_gain / c.power_gain, 1.0f, 2e-4f) << c.power_drive;
        // q[4] is a switch and not an amount: sag 2 and sag 10 both give 1.
        EXPECT_EQ(v.tetrode.q[4], c.q4) << c.sag;
    }
}

TEST(AmpVoicing, FilterAndTightPositions) {
    AmpKnobs k;
    k.filter = 10.0f;
    k.power_tight = 10.0f;
    const AmpVoicing v = AmpVoicing::from_knobs(k);
    EXPECT_NEAR(v.triodes[0].p[0], 0.975f, 1e-6f);  // 0.0975 x filter
    // The power stage takes the same filter position as the triodes, so the two must match
    // exactly.
    EXPECT_EQ(v.tetrode.q[0], v.triodes[0].p[0]);
    EXPECT_FLOAT_EQ(v.tetrode.q[1], -1.0f);
    EXPECT_FLOAT_EQ(v.tetrode.q[2], -1.0f);
    EXPECT_FLOAT_EQ(v.tetrode.q[3], -0.5f);
    k.filter = -3.0f;  // below the range counts as 0
    EXPECT_EQ(AmpVoicing::from_knobs(k).triodes[2].p[0], 0.0f);
}

}  // namespace

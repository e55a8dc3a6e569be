// Triode and power stages: the soft clipper's shape, the coupling cutoff's worked values,
// skipping at mix 0, settled states that are true fixed points, and sag that cannot act when
// switched off; the power stage run over blocks equal to it stepped.
#include "dsp/stage.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "dsp/mapping.hpp"

namespace {

using dsp::stage::Tetrode;
using dsp::stage::TetrodeParams;
using dsp::stage::Triode;
using dsp::stage::TriodeParams;

// The default seed gives tests a repeatable input. A test that needs unlike sequences passes its
// own seed, as the mix 0 test does with 7 and 8.
std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 99) { return test_support::noise(n, amplitude, seed); }

// Records the amplifier actually uses, for a few knob settings.
std::vector<dsp::mapping::AmpVoicing> voicings() {
    std::vector<dsp::mapping::AmpVoicing> out;
    dsp::mapping::AmpKnobs k;
    out.push_back(dsp::mapping::AmpVoicing::from_knobs(k));
    k.drive = 10.0f; k.grit = 0.0f; k.stage = 5.1f; k.sag = 10.0f; k.power_drive = 10.0f;
    out.push_back(dsp::mapping::AmpVoicing::from_knobs(k));
    // k carries over from the record above, so this one still has stage 5.1 and power_drive 10
    // while the knobs set here go to the opposite end. Reordering the pushes would change the
    // voicings under test.
    k.drive = 0.0f; k.grit = 10.0f; k.tight = 0.0f; k.filter = 10.0f; k.power_tight = 0.0f; k.sag = 0.0f;
    out.push_back(dsp::mapping::AmpVoicing::from_knobs(k));
    return out;
}

TEST(SoftClip, ShapeOfTheClipper) {
    const dsp::circuit::Level l{2.0f, 0.5f};
    struct Case { float v; float expected; };
    // The figures fit g(u) = u(2 - u) with u = v / 4L. For v = 4 and L = 2, u is 0.5, g gives
    // 0.75, and g again gives 0.9375, times L. From |v| = 4L = 8 on, the output stays at L with
    // the sign of v.
    const Case cases[] = {
        {0.0f, 0.0f}, {8.0f, 2.0f}, {100.0f, 2.0f}, {-8.0f, -2.0f}, {-1e30f, -2.0f},
        {4.0f, 0.9375f * 2.0f},  // S(4L x 0.5) = L g(g(0.5))
        {-4.0f, -0.9375f * 2.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(dsp::circuit::soft_clip(c.v, l), c.expected) << c.v;
    // Near zero each g doubles its argument, so the two together cancel the division by 4L and
    // small signals pass at unity gain.
    const float slope = dsp::circuit::soft_clip(1e-4f, l) / 1e-4f;
    EXPECT_NEAR(slope, 1.0f, 1e-3f);
}

TEST(Triode, CouplingCutoffOfStageZero) {
    struct Case { float p0; float hz; float tolerance; };
    constexpr Case cases[] = {{0.0f, 7.59f, 0.01f}, {0.975f, 220.0f, 0.2f}};
    for (const auto& c : cases) {
        TriodeParams r = TriodeParams::neutral();
        r.p[0] = c.p0;
        const Triode t(0, 48000.0f, r);
        // K = (1 - a1) / (1 + a1) and f = fs atan(1 / K) / pi.
        const double a1 = t.coupling().a1;
        // At low cutoffs a1 lies close to -1: 7.59 Hz at 48 kHz means K of about 2013 and a1 of
        // about -0.999. The small sum 1 + a1 is therefore formed in double.
        const double k = (1.0 - a1) / (1.0 + a1);
        EXPECT_NEAR(48000.0 * std::atan(1.0 / k) / M_PI, c.hz, c.tolerance) << c.p0;
    }
}

TEST(Triode, MixZeroPassesTheInputAndFreezesTheState) {
    const TriodeParams on = voicings()[1].triodes[2];
    TriodeParams off = on;
    off.p[10] = 0.0f;
    Triode running(2, 48000.0f, on);
    for (float x : noise(500, 0.5f)) running.step(x);
    // The copy takes over the warmed-up state. running then stands still while skipped passes 300
    // other samples, so the exact match at the end holds only if neither configure() nor the
    // skipped steps altered that state.
    Triode skipped = running;
    skipped.configure(off);
    for (float x : noise(300, 0.5f, 7)) EXPECT_EQ(skipped.step(x), x);
    skipped.configure(on);
    for (float x : noise(300, 0.5f, 8)) EXPECT_EQ(skipped.step(x), running.step(x));
}

TEST(Triode, SettledStateIsAFixedPoint) {
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        for (const auto& v : voicings()) {
            for (uint32_t k = 0; k < 5; ++k) {
                for (float x : {0.0f, 0.05f, -0.4f, 2.0f}) {
                    Triode t(k, rate, v.triodes[k]);
                    const float settled = t.settle(x);
                    if (v.triodes[k].p[10] == 0.0f) {
                        EXPECT_EQ(settled, x);
                    }
                    // Repeated steps expose slow drift that one step would hide. The tolerance is
                    // absolute near zero and relative for large outputs: 1e-4 at 0, 3e-4 at 2.
                    for (int i = 0; i < 200; ++i) {
                        const float y = t.step(x);
                        ASSERT_NEAR(y, settled, 1e-4f * (1.0f + std::fabs(settled)))
                            << "stage " << k << " x " << x << " rate " << rate << " step " << i;
                    }
                }
            }
        }
    }
}

TEST(Tetrode, SettledStateIsAFixedPoint) {
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        for (const auto& v : voicings()) {
            for (float x : {0.0f, 3.0f, -40.0f, 400.0f}) {
                Tetrode t(rate, v.tetrode);
                const float settled = t.settle(x);
                for (int i = 0; i < 200; ++i)
                    ASSERT_NEAR(t.step(x), settled, 1e-3f * (1.0f + std::fabs(settled)))
                        << "x " << x << " rate " << rate << " step " << i;
            }
        }
    }
}

TEST(Tetrode, SagSwitchedOffMovesButDoesNotChangeTheOutput) {
    TetrodeParams shallow = dsp::mapping::AmpVoicing::from_knobs({}).tetrode;
    shallow.q[4] = -1.0f;
    TetrodeParams deep = shallow;
    deep.q[5] = 1.0f;
    // Set after deep was copied, so the two differ only in q[5], at its opposite ends, with q[4]
    // at -1 in both.
    shallow.q[5] = -1.0f;
    Tetrode a(48000.0f, shallow), b(48000.0f, deep);
    EXPECT_EQ(a.sag_depth(), 0.0f);
    EXPECT_EQ(b.sag_depth(), 0.0f);
    for (float x : noise(4000, 300.0f)) EXPECT_EQ(a.step(x), b.step(x));
    // The sag state still follows the signal, so the equal outputs above do not come from an idle
    // detector.
    EXPECT_GT(a.sag(), 0.0f);
}

TEST(Tetrode, SagSwitchedOnChangesTheOutput) {
    TetrodeParams off = dsp::mapping::AmpVoicing::from_knobs({}).tetrode;
    off.q[4] = -1.0f;
    TetrodeParams on = off;
    on.q[4] = 1.0f;
    on.q[5] = 1.0f;
    Tetrode a(48000.0f, off), b(48000.0f, on);
    double ea = 0.0, eb = 0.0;
    const auto x = noise(48000, 400.0f);
    for (size_t i = 0; i < x.size(); ++i) {
        const float ya = a.step(x[i]), yb = b.step(x[i]);
        // Only the second half of the one-second run is summed, which leaves out the onset. The
        // test asks for a difference, not for a direction.
        if (i > 24000) { ea += double(ya) * ya; eb += double(yb) * yb; }
    }
    EXPECT_GT(b.sag(), 0.0f);
    EXPECT_NE(ea, eb);
}

}  // namespace

TEST(Tetrode, BlockProcessingEqualsSteppingToTheBit) {
    const auto input = noise(3000, 400.0f);
    for (const auto& v : voicings()) {
        for (size_t block : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(256), size_t(1000)}) {
            // blocked is copied before any step, so both start from the same state. Sizes 63 to 65
            // straddle 64, and most sizes leave a shorter last block, such as 56 samples after 46
            // blocks of 64.
            Tetrode stepped(96000.0f, v.tetrode), blocked = stepped;
            std::vector<float> expected = input, actual = input;
            for (float& y : expected) y = stepped.step(y) * 0.25f;
            for (size_t at = 0; at < actual.size(); at += block)
                blocked.process(std::span(actual.data() + at, std::min(block, actual.size() - at)), 0.25f);
            ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float)))
                << "blocks of " << block;
        }
    }
}

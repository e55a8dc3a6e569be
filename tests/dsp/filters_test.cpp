// Filter sections: peaking identity and inverse pairs, frequency clamping, first-order designs.
#include "dsp/filters.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <cmath>
#include <vector>

namespace {

using dsp::filters::Biquad;
using dsp::filters::FirstOrder;

// The fixed seed makes the samples the same on each call.
std::vector<float> noise(size_t n) { return test_support::noise(n, 1.0f, 12345); }

TEST(Biquad, ZeroGainPeakIsIdentity) {
    for (float f : {20.0f, 1000.0f, 30000.0f}) {
        Biquad q;
        q.set_peak(0.0f, f, 300.0f, 48000.0f);
        // At 0 dB the numerator equals the denominator, so the section passes its input through.
        // The leading coefficient may be off by a few units in the last place, but the other two
        // pairs must match exactly.
        EXPECT_FLOAT_EQ(q.b0, 1.0f) << f;
        EXPECT_EQ(q.b1, q.a1);
        EXPECT_EQ(q.b2, q.a2);
    }
}

TEST(Biquad, BoostThenCutGivesBackTheInput) {
    Biquad boost, cut;
    boost.set_peak(6.0f, 800.0f, 400.0f, 44100.0f);
    cut.set_peak(-6.0f, 800.0f, 400.0f, 44100.0f);
    // Both sections start from rest and advance one sample at a time, so the cut undoes the boost
    // from the first sample on.
    for (float x : noise(4096)) EXPECT_NEAR(cut.step(boost.step(x)), x, 1e-4f);
}

TEST(Biquad, GainAtCentreFrequencyIsTheDesignGain) {
    Biquad q;
    const float rate = 48000.0f, f = 1000.0f;
    q.set_peak(9.0f, f, 200.0f, rate);
    double peak = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float y = q.step(std::sin(2.0 * M_PI * f * i / rate));
        // The first half second is left out so that the start-up transient has died away. At 1 kHz
        // a period is 48 samples, so the crests are sampled closely.
        if (i > 24000) peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_NEAR(20.0 * std::log10(peak), 9.0, 0.05);
}

TEST(Biquad, CentreAboveTheLimitIsClampedTo045OfTheRate) {
    Biquad high, limit;
    high.set_peak(6.0f, 40000.0f, 500.0f, 48000.0f);
    limit.set_peak(6.0f, 0.45f * 48000.0f, 500.0f, 48000.0f);
    // The limit here is 0.45 * 48000 = 21600 Hz, so the 40 kHz request must yield the same
    // coefficients.
    EXPECT_EQ(high.b0, limit.b0);
    EXPECT_EQ(high.a2, limit.a2);
}

TEST(FirstOrder, ZeroHertzLowpassIsDesignedAtAMilliHertz) {
    FirstOrder zero, milli;
    zero.set_lowpass(0.0f, 48000.0f);
    milli.set_lowpass(0.001f, 48000.0f);
    EXPECT_EQ(zero.b0, milli.b0);
    EXPECT_EQ(zero.a1, milli.a1);
}

TEST(FirstOrder, LowAndHighPassAtOneCornerSumToTheInput) {
    FirstOrder lp, hp;
    lp.set_lowpass(1000.0f, 48000.0f);
    hp.set_highpass(1000.0f, 48000.0f);
    // With the same pole, the two numerators can add up to the shared denominator, which makes the
    // sum of the outputs the input.
    EXPECT_EQ(lp.a1, hp.a1);
    for (float x : noise(2048)) EXPECT_NEAR(lp.step(x) + hp.step(x), x, 1e-5f);
}

}  // namespace

namespace {

// settle(x) must leave a section exactly where running the constant x forever would take it.
TEST(Settle, SectionsStartAtTheirFixedPoint) {
    Biquad peak;
    peak.set_peak(-7.0f, 700.0f, 300.0f, 48000.0f);
    FirstOrder lp, hp;
    lp.set_lowpass(300.0f, 48000.0f);
    hp.set_highpass(300.0f, 48000.0f);
    for (float x : {0.0f, 0.25f, -3.0f}) {
        // settle() sets the state and returns the steady output. The sections are reused, so it
        // must also replace the state left by the previous constant.
        const float yp = peak.settle(x), yl = lp.settle(x), yh = hp.settle(x);
        EXPECT_NEAR(yp, x, 1e-5f);  // a peaking filter passes DC
        EXPECT_NEAR(yl, x, 1e-5f);
        EXPECT_EQ(yh, 0.0f);
        // Within the rounding of an f32 recursion.
        const float tol = 1e-4f * (1.0f + std::fabs(x));
        // Stepping on with the same constant must hold the output; a wrong state would show as a
        // drift or a transient.
        for (int i = 0; i < 64; ++i) {
            EXPECT_NEAR(peak.step(x), yp, tol) << x;
            EXPECT_NEAR(lp.step(x), yl, tol) << x;
            EXPECT_NEAR(hp.step(x), yh, tol) << x;
        }
    }
}

}  // namespace

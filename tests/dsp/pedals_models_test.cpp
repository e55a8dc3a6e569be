// The six pedal models on their own: knob laws and worked numbers, the voiced low-pass, the
// clippers' limits, and the dry/wet and level laws every model ends with.
#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/filters.hpp"
#include "dsp/pedals.hpp"

namespace {

using namespace dsp::pedals;
using dsp::filters::Biquad;
using dsp::filters::FirstOrder;

// The values go in knob order. The first two differ by model (Drive and Tone, or Rate and Depth,
// for example), while the third is Mix and the fourth is Out in the models tested here, so
// knobs(7, 3, 0, 8) is a dry setting at Out 8.
PedalKnobs knobs(float k0, float k1, float k2, float k3) { return PedalKnobs{{k0, k1, k2, k3}}; }

// A model prepared for a rate and configured with the knobs, as a slot does it.
template <class Model>
void set_up(Model& model, const PedalKnobs& k, float rate) {
    // Rate first, so that the knobs are designed for the rate under test. Preparing a model that
    // already holds knobs designs them again, which PrepareKeepsTheKnobsAtTheNewRate checks.
    model.prepare(rate, 0);
    model.configure(k);
}

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// The leading denominator coefficient is taken as 1 and the feedback terms are added, so a1 and a2
// must follow that sign convention. At f = 0, z1 is 1 and the result is the DC gain (b0 + b1 + b2)
// / (1 + a1 + a2) in dB.
double magnitude_db(double b0, double b1, double b2, double a1, double a2, double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / rate);
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}
double magnitude_db(const Biquad& q, double f, double rate) { return magnitude_db(q.b0, q.b1, q.b2, q.a1, q.a2, f, rate); }
// A first-order section is a biquad whose second-order terms are zero.
double magnitude_db(const FirstOrder& s, double f, double rate) { return magnitude_db(s.b0, s.b1, 0, s.a1, 0, f, rate); }

std::vector<float> noise(size_t n, uint32_t seed = 7) { return test_support::noise(n, 0.5f, seed); }

TEST(SoftClip, StaysBelowEachModelsLimit) {
    struct Case {
        float knee, slope, limit;
    };
    // Each limit is knee + 1 / slope: 0.5 + 1/4 = 0.75, 0.4 + 1/4 = 0.65 and 0.3 + 1/3 = 0.6333.
    constexpr Case cases[] = {{0.5f, 4.0f, 0.75f}, {0.4f, 4.0f, 0.65f}, {0.3f, 3.0f, 0.6333334f}};
    for (const auto& c : cases) {
        // The range runs from just past the knee to 1e30, whose square would overflow a float. A
        // NaN fails EXPECT_LE, so an overflow inside the curve shows up here too.
        for (float u : {1.0f, 10.0f, 1e6f, 1e30f}) {
            EXPECT_LE(soft_clip(u, c.knee, c.slope), c.limit) << u;
            // Exact odd symmetry: both polarities must clip alike to the last bit.
            EXPECT_EQ(soft_clip(-u, c.knee, c.slope), -soft_clip(u, c.knee, c.slope));
        }
        // The knee itself still belongs to the straight part, so it comes back unchanged.
        EXPECT_EQ(soft_clip(c.knee, c.knee, c.slope), c.knee);
        // Slope 1 at the knee: no kink.
        const float e = 1e-3f;
        EXPECT_NEAR((soft_clip(c.knee + e, c.knee, c.slope) - c.knee) / e, 1.0f, 0.01f);
    }
}

TEST(VoicedLowpass, ModeSwitchesAt52800Hz) {
    struct Case {
        float rate;
        VoicedLowpass::Mode mode;
    };
    // The pair 52799 and 52800 pins the boundary: the switch rate itself already counts as
    // compensated.
    constexpr Case cases[] = {{44100.0f, VoicedLowpass::Mode::FirstOrder},
                              {52799.0f, VoicedLowpass::Mode::FirstOrder},
                              {52800.0f, VoicedLowpass::Mode::Compensated},
                              {96000.0f, VoicedLowpass::Mode::Compensated}};
    for (const auto& c : cases) {
        VoicedLowpass lp;
        lp.set_lowpass(1000.0f, c.rate);
        EXPECT_EQ(lp.mode, c.mode) << c.rate;
    }
    VoicedLowpass at96;
    at96.set_lowpass(1000.0f, 96000.0f);
    EXPECT_NEAR(at96.compensation, 1.0, 1e-9);
}

// Compensated: the 48 kHz response below 24 kHz, and unity at DC.
TEST(VoicedLowpass, HighRatesKeepThe48kHzResponse) {
    for (float rate : {88200.0f, 96000.0f, 192000.0f}) {
        for (float cutoff : {720.0f, 3200.0f, 12000.0f}) {
            // The reference is designed and measured at 48 kHz, the low-pass under test at its own
            // rate. The two are compared at the same frequency in Hz, not at the same fraction of
            // the rate.
            FirstOrder reference;
            reference.set_lowpass(cutoff, 48000.0f);
            VoicedLowpass lp;
            lp.set_lowpass(cutoff, rate);
            EXPECT_NEAR(magnitude_db(lp.biquad, 0.0, rate), 0.0, 1e-4);
            for (double f : {100.0, 1000.0, 5000.0}) {
                EXPECT_NEAR(magnitude_db(lp.biquad, f, rate), magnitude_db(reference, f, 48000.0), 0.3)
                    << rate << " " << cutoff << " " << f;
            }
        }
    }
}

TEST(GreenOd, DriveZeroClipGainAndClampedLowpass) {
    for (float rate : {48000.0f, 96000.0f}) {
        GreenOd green;
        set_up(green, knobs(0, 5, 10, 10), rate);
        // Drive 0 still amplifies by 11. With the 111 expected at Drive 10 below, this fixes both
        // ends of the law.
        EXPECT_EQ(green.clip_gain, 11.0f);
        VoicedLowpass clamped;
        // 21600 Hz is 0.45 of 48 kHz. The same figure is expected at 96 kHz, so the clamp does not
        // rise with the rate.
        clamped.set_lowpass(21600.0f, rate);
        // VoicedLowpass designs for a different mode on each side of 52800 Hz, so compare the
        // section that belongs to the rate: first at 48 kHz, biquad at 96 kHz.
        if (rate < 52800.0f) {
            EXPECT_EQ(green.clip_lowpass.first.b0, clamped.first.b0);
            EXPECT_EQ(green.clip_lowpass.first.a1, clamped.first.a1);
        } else {
            EXPECT_EQ(green.clip_lowpass.biquad.b0, clamped.biquad.b0);
            EXPECT_EQ(green.clip_lowpass.biquad.a2, clamped.biquad.a2);
        }
    }
    GreenOd full;
    set_up(full, knobs(10, 5, 10, 10), 48000.0f);
    EXPECT_EQ(full.clip_gain, 111.0f);
}

TEST(DriveLevels, OutKnobLaws) {
    struct Case {
        float out, green, rodent;
    };
    // Green runs from -35 dB (10^(-35/20) = 0.0177828) to unity at Out 10. Rodent follows the same
    // law times 1.0756098, about +0.63 dB. Out 12 gives the values of Out 10, because the knob is
    // clamped.
    constexpr Case cases[] = {{0.0f, 0.0177828f, 0.0191275f}, {10.0f, 1.0f, 1.0756098f}, {12.0f, 1.0f, 1.0756098f}};
    for (const auto& c : cases) {
        GreenOd green;
        set_up(green, knobs(5, 5, 10, c.out), 48000.0f);
        OrangeDist orange;
        set_up(orange, knobs(5, 5, 10, c.out), 96000.0f);
        RodentFuzz rodent;
        set_up(rodent, knobs(5, 5, 10, c.out), 96000.0f);
        EXPECT_NEAR(green.level, c.green, 1e-6f) << c.out;
        // Orange shares Green's law exactly, and the level does not depend on the rate: the two
        // models are prepared for different ones here.
        EXPECT_EQ(orange.level, green.level) << c.out;
        EXPECT_NEAR(rodent.level, c.rodent, 1e-6f) << c.out;
    }
    RodentFuzz rodent;
    set_up(rodent, knobs(5, 5, 10, 0), 96000.0f);
    // The same value in dB: -35 + 0.63 = -34.37.
    EXPECT_NEAR(20.0 * std::log10(rodent.level), -34.37, 0.01);
}

TEST(OrangeDist, ToneWeightsDriveFilterAndEnvelopeDecay) {
    struct Case {
        float tone, w0, w1, w2;
    };
    // The middle row matters because the weights are not straight lines between the ends: halfway
    // between them w1 would be 0.23 and w2 0.16, but Tone 5 gives 0.24 for both.
    constexpr Case cases[] = {{0.0f, 0.005f, 0.37f, 0.0f}, {5.0f, 0.01f, 0.24f, 0.24f}, {10.0f, 0.01f, 0.09f, 0.32f}};
    for (const auto& c : cases) {
        OrangeDist orange;
        set_up(orange, knobs(5, c.tone, 10, 6.5f), 96000.0f);
        EXPECT_FLOAT_EQ(orange.w0, c.w0) << c.tone;
        EXPECT_NEAR(orange.w1, c.w1, 1e-7f) << c.tone;
        EXPECT_NEAR(orange.w2, c.w2, 1e-7f) << c.tone;
    }
    struct DriveCase {
        float drive, highpass_hz, gain_db;
    };
    // Drive raises the high-pass corner and the gain together. At Drive 10 the gain is 27 dB, a
    // factor of about 22.4.
    constexpr DriveCase drives[] = {{0.0f, 3.2282712f, 0.0f}, {10.0f, 71.914894f, 27.0f}};
    for (const auto& d : drives) {
        OrangeDist orange;
        set_up(orange, knobs(d.drive, 5, 10, 6.5f), 96000.0f);
        FirstOrder expected;
        expected.set_highpass(d.highpass_hz, 96000.0f);
        EXPECT_NEAR(orange.drive_highpass.b0, expected.b0, 1e-7f) << d.drive;
        EXPECT_NEAR(20.0f * std::log10(orange.drive_gain), d.gain_db, 1e-4f) << d.drive;
    }
    OrangeDist orange;
    set_up(orange, knobs(5, 5, 10, 6.5f), 96000.0f);
    // 0.98958333 is 1 - 1/96, and 96 samples last 1 ms at this rate.
    EXPECT_NEAR(orange.decay, 0.98958333f, 1e-7f);
}

// The rail low-pass is redesigned only when its frequency moves; the result must be exactly
// that of a redesign on every sample.
TEST(OrangeDist, RailDesignCacheIsExact) {
    for (float drive : {0.0f, 5.0f, 10.0f}) {
        OrangeDist cached, every_sample;
        set_up(cached, knobs(drive, 4, 10, 8), 96000.0f);
        set_up(every_sample, knobs(drive, 4, 10, 8), 96000.0f);
        std::vector<float> x = noise(4000);
        for (size_t i = 0; i < x.size(); ++i) x[i] *= float(i % 1000) / 1000.0f;  // swells through all regions
        for (float v : x) {
            // No real design frequency is negative, so this makes the stored one differ and forces
            // a redesign in the next step. The other model keeps its cache, and since filter state
            // carries over, one stale design would also disturb later samples.
            every_sample.rail_frequency = -1.0f;
            ASSERT_EQ(cached.step(v), every_sample.step(v)) << drive;
        }
    }
}

TEST(RodentFuzz, SlewStepAndDriveLaws) {
    struct Case {
        float rate, step;
    };
    // The step is 300000 / rate: 300000 / 96000 = 3.125. These are the rates the slot runs this
    // model at for 48 kHz and 44.1 kHz audio.
    constexpr Case cases[] = {{96000.0f, 3.125f}, {88200.0f, 3.4013605f}};
    for (const auto& c : cases) {
        RodentFuzz rodent;
        set_up(rodent, knobs(5, 5, 10, 6.5f), c.rate);
        EXPECT_FLOAT_EQ(rodent.slew_step, c.step) << c.rate;
    }
    // A full swing from -4 to 3.5 takes three samples at 96 kHz.
    RodentFuzz rodent;
    set_up(rodent, knobs(10, 5, 10, 10), 96000.0f);
    rodent.slew = -4.0f;
    rodent.highpass_60.y1 = 1e6f;  // force the target to the upper clamp
    rodent.step(0.0f);
    // The limiter moves by one full step: -4 + 3.125 = -0.875.
    EXPECT_FLOAT_EQ(rodent.slew, -0.875f);
    // The target is forced again before each step, so that all three steps chase the same clamp.
    rodent.highpass_60.y1 = 1e6f;
    rodent.step(0.0f);
    rodent.highpass_60.y1 = 1e6f;
    rodent.step(0.0f);
    // The second step reaches 2.25. The remaining 1.25 is less than 3.125, so the third lands on
    // the target itself, hence the exact comparison.
    EXPECT_EQ(rodent.slew, 3.5f);
}

TEST(Comp, ThresholdLaw) {
    struct Case {
        float knob, threshold;
    };
    // The law is geometric: five knob steps multiply the threshold by 7.5, so 0.02 / 7.5 =
    // 0.002667 and 0.02 * 7.5 = 0.15. Knob 15 is clamped to 10. The tolerance is relative because
    // the range spans a factor of about 56.
    constexpr Case cases[] = {{0.0f, 0.002667f}, {5.0f, 0.02f}, {10.0f, 0.15f}, {15.0f, 0.15f}};
    for (const auto& c : cases) {
        Comp comp;
        set_up(comp, knobs(c.knob, 5, 10, 5), 48000.0f);
        EXPECT_NEAR(comp.threshold, c.threshold, c.threshold * 1e-3f) << c.knob;
    }
}

// At 48 kHz the f32 biquad runs as designed; elsewhere the poles are mapped in double
// precision and the DC gain of the f32 design stays (that design is not exactly 1 at DC: its
// poles sit within 1e-3 of z = 1, where single precision is coarse).
TEST(Comp, EnvelopeFilterModeAndDcGainPerRate) {
    struct Case {
        float rate;
        Comp::Mode mode;
    };
    constexpr Case cases[] = {{48000.0f, Comp::Mode::At48k}, {44100.0f, Comp::Mode::Mapped}, {96000.0f, Comp::Mode::Mapped}};
    for (const auto& c : cases) {
        for (float time : {0.0f, 5.0f, 10.0f}) {
            Comp comp;
            set_up(comp, knobs(5, time, 10, 5), c.rate);
            EXPECT_EQ(comp.mode, c.mode) << c.rate;
            const Biquad& q = comp.envelope;
            // Summed in double: with poles this close to z = 1 the denominator is a small
            // difference of larger numbers, and rounding it to single precision would swamp the
            // comparison.
            const double design_dc = (double(q.b0) + q.b1 + q.b2) / (1.0 + q.a1 + q.a2);
            if (c.mode == Comp::Mode::Mapped) {
                // At DC a numerator of mapped_b times (1, 2, 1) sums to 4 * mapped_b.
                const double mapped_dc = 4.0 * comp.mapped_b / (1.0 + comp.mapped_a1 + comp.mapped_a2);
                EXPECT_NEAR(mapped_dc, design_dc, 1e-9) << c.rate;
            }
        }
    }
}

TEST(Comp, SteadyGainBelowAndAtTwiceTheThreshold) {
    for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
        Comp comp;
        set_up(comp, knobs(5, 5, 10, 5), rate);
        const float e = comp.threshold;
        // Below the threshold there is no gain reduction, and Mix 10 with Out 5 adds no scaling,
        // so the input comes straight back.
        for (int i = 0; i < 1000; ++i) EXPECT_FLOAT_EQ(comp.step(0.5f * e), 0.5f * e);
        float y = 0.0f;
        // One second of constant input lets the envelope settle; the last output is the one
        // measured. An input of 2E exceeds the threshold E by E, so the gain tends to E / (E + E)
        // = 0.5 and the output to E.
        for (int i = 0; i < int(rate); ++i) y = comp.step(2.0f * e);
        EXPECT_NEAR(y / (2.0f * e), 0.5f, 0.01f) << rate;
        if (comp.mode == Comp::Mode::Mapped) {
            // Exactly the envelope filter's DC gain g: E / (g E + E).
            const double g = 4.0 * comp.mapped_b / (1.0 + comp.mapped_a1 + comp.mapped_a2);
            EXPECT_NEAR(y / (2.0f * e), 1.0 / (1.0 + g), 1e-5) << rate;
        }
    }
}

TEST(Chorus, RateAndDepthLaws) {
    struct Case {
        float rate_knob, frequency;
    };
    // The frequency is 0.1 + 0.44 * knob in Hz, so Rate 5 gives 2.3. Rate 11 is clamped to 10.
    constexpr Case cases[] = {{0.0f, 0.1f}, {5.0f, 2.3f}, {10.0f, 4.5f}, {11.0f, 4.5f}};
    for (const auto& c : cases) {
        Chorus chorus(48000.0f);
        set_up(chorus, knobs(c.rate_knob, 5, 8, 5), 48000.0f);
        EXPECT_NEAR(chorus.frequency(), c.frequency, 1e-6f) << c.rate_knob;
    }
    // At Rate 0 the sweep is capped at 1,024 samples at 48 kHz (21.33 ms).
    Chorus chorus(48000.0f);
    set_up(chorus, knobs(0, 10, 8, 5), 48000.0f);
    // Uncapped, 0.0065 / 0.1 * 48000 would be about 3120 samples. The cap equals the chorus line's
    // length at 48 kHz, which keeps the sweep inside the line.
    EXPECT_NEAR(chorus.depth(), 1024.0f, 1e-3f);
    set_up(chorus, knobs(10, 10, 8, 5), 48000.0f);
    // A faster sweep is shallower: about 69.3 samples at 4.5 Hz, well under the cap.
    EXPECT_NEAR(chorus.depth(), 0.0065f / 4.500001f * 48000.0f, 1e-3f);
}

// With Depth 0 the delayed path reads the sample just written.
TEST(Chorus, DepthZeroBlendsTheEmphasisedInputWithItsFilteredCopy) {
    Chorus chorus(48000.0f);
    set_up(chorus, knobs(5, 0, 10, 5), 48000.0f);
    // A shelf's gain is its linear gain minus 1: 3.162278 - 1 is +10 dB before the delay, and
    // 0.2511886 - 1 is -12 dB after the blend.
    Shelf pre{{}, 2.162278f}, de{{}, -0.7488114f};
    pre.section.set_highpass(2300.0f, 48000.0f);
    de.section.set_highpass(2300.0f, 48000.0f);
    FirstOrder hp, lp;
    hp.set_highpass(15.0f, 48000.0f);
    lp.set_lowpass(6500.0f, 48000.0f);
    for (float x : noise(2000)) {
        const float p = pre.step(x);
        // Both paths take the same emphasised sample p, and the blend happens before the
        // de-emphasis. The comparison is exact, so the order of the operations here matters as
        // well as the weights.
        const float expected = de.step(0.45f * lp.step(hp.step(p)) + 0.55f * p);
        ASSERT_EQ(chorus.step(x), expected);
    }
}

TEST(Boost, GainFrequencyAndBandWeights) {
    struct Case {
        float frequency_knob, lo, mid, hi;
    };
    // Each end and the middle of the Frequency knob select a single band with full weight.
    constexpr Case cases[] = {{0.0f, 1.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 1.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        Boost boost;
        set_up(boost, knobs(8, c.frequency_knob, 10, 5), 48000.0f);
        EXPECT_NEAR(boost.lo, c.lo, 1e-5f) << c.frequency_knob;
        EXPECT_NEAR(boost.mid, c.mid, 1e-5f) << c.frequency_knob;
        EXPECT_NEAR(boost.hi, c.hi, 1e-5f) << c.frequency_knob;
    }
    // Frequency 5 is an 800 Hz peak of the Boost knob's gain: +12 dB at Boost 8.
    Boost boost;
    set_up(boost, knobs(8, 5, 10, 5), 48000.0f);
    EXPECT_NEAR(magnitude_db(boost.peak, 800.0, 48000.0), 12.0, 0.01);
    // The shelf stores the linear gain minus 1, so +12 dB is 3.981 - 1 = 2.981. Boost 5 is 0 dB
    // and Boost 8 is +12 dB, which fits 4 dB per knob step.
    EXPECT_NEAR(boost.low_shelf.gain, std::pow(10.0f, 12.0f / 20.0f) - 1.0f, 1e-5f);
}

TEST(Boost, ZeroGainIsTransparentAtEveryFrequency) {
    // Settings 2 and 8.5 lie between the pure bands. With flat bands the blend returns the input
    // as long as the weights sum to 1, up to the rounding that EXPECT_FLOAT_EQ tolerates.
    for (float f : {0.0f, 2.0f, 5.0f, 8.5f, 10.0f}) {
        Boost boost;
        set_up(boost, knobs(5, f, 10, 5), 48000.0f);
        for (float x : noise(500)) ASSERT_FLOAT_EQ(boost.step(x), x) << f;
    }
}

// Mix 0 on any model gives the input times the model's output level; for the compressor,
// chorus and boost Out 5 with Mix 10 gives the wet signal unscaled.
template <class Model>
void expect_dry_is_input_times_level(Model& model, float rate, const char* name) {
    // Drive, Tone and their counterparts are set away from neutral, so any wet signal leaking
    // through at Mix 0 would break the exact equality.
    set_up(model, knobs(7, 3, 0, 8), rate);
    for (float x : noise(500)) ASSERT_EQ(model.step(x), x * model.level) << name;
}

TEST(AllModels, MixZeroIsTheInputTimesTheLevel) {
    GreenOd green;
    expect_dry_is_input_times_level(green, 48000.0f, "green");
    OrangeDist orange;
    expect_dry_is_input_times_level(orange, 96000.0f, "orange");
    RodentFuzz rodent;
    expect_dry_is_input_times_level(rodent, 96000.0f, "rodent");
    Comp comp;
    expect_dry_is_input_times_level(comp, 48000.0f, "comp");
    Boost boost;
    expect_dry_is_input_times_level(boost, 48000.0f, "boost");
    Chorus chorus(48000.0f);
    // Chorus offers its level through a function, not a field, so it cannot go through the
    // template above.
    set_up(chorus, knobs(7, 3, 0, 8), 48000.0f);
    for (float x : noise(500)) ASSERT_EQ(chorus.step(x), x * chorus.level());
}

// A new rate designs the knobs a model already holds again: configured at one rate and then
// prepared for another, it sounds exactly like a model set up at the second rate directly.
template <class Model, class... Built>
void expect_prepare_keeps_the_knobs(const char* name, Built... built) {
    const PedalKnobs k = knobs(8, 2, 9, 7);
    for (float rate : {44100.0f, 96000.0f}) {
        // Both models are built from the same arguments; Chorus needs a rate here, the others take
        // none.
        Model moved(built...), direct(built...);
        set_up(moved, k, 48000.0f);
        moved.prepare(rate, 0);
        // The directly set up model is never reset, so this also requires a reset model to start
        // from the same state as a new one.
        moved.reset();
        set_up(direct, k, rate);
        for (float x : noise(500)) ASSERT_EQ(moved.step(x), direct.step(x)) << name << " " << rate;
    }
}

TEST(AllModels, PrepareKeepsTheKnobsAtTheNewRate) {
    expect_prepare_keeps_the_knobs<GreenOd>("green");
    expect_prepare_keeps_the_knobs<OrangeDist>("orange");
    expect_prepare_keeps_the_knobs<RodentFuzz>("rodent");
    expect_prepare_keeps_the_knobs<Comp>("comp");
    expect_prepare_keeps_the_knobs<Chorus>("chorus", 48000.0f);
    expect_prepare_keeps_the_knobs<Boost>("boost");
}

TEST(AllModels, OutFiveIsUnityLevel) {
    Comp comp;
    set_up(comp, knobs(5, 5, 10, 5), 48000.0f);
    Boost boost;
    set_up(boost, knobs(5, 5, 10, 5), 48000.0f);
    Chorus chorus(48000.0f);
    set_up(chorus, knobs(5, 5, 10, 5), 48000.0f);
    EXPECT_EQ(comp.level, 1.0f);
    EXPECT_EQ(boost.level, 1.0f);
    EXPECT_EQ(chorus.level(), 1.0f);
    EXPECT_EQ(comp.mix, 1.0f);
    // Out covers 17.5 dB either way around unity at 5, or 3.5 dB per knob step. Out 12 is clamped
    // to 10: 10^(17.5/20) = 7.49894.
    EXPECT_NEAR(effect_level(0.0f), std::pow(10.0f, -17.5f / 20.0f), 1e-6f);
    EXPECT_NEAR(effect_level(12.0f), 7.4989419f, 1e-5f);
}

}  // namespace

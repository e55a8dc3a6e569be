// The amplifier: reconfiguration by difference, stages resuming from rest, the cold gain, the
// calibration lookups, a silent start after prepare, and a sweep over knobs, rates and hostile
// inputs that must never yield a non-finite or unbounded sample nor leave the amplifier stuck.
#include "dsp/amp.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using dsp::amp::Amp;
using dsp::mapping::AmpKnobs;
using dsp::mapping::AmpVoicing;
using dsp::calibration_data::CALIBRATED;

std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 5) { return test_support::noise(n, amplitude, seed); }

std::vector<float> run(Amp& amp, std::vector<float> x) {
    amp.process(x);
    return x;
}

AmpVoicing voicing(float stage) {
    AmpKnobs k;
    k.stage = stage;
    k.drive = 7.0f;
    return AmpVoicing::from_knobs(k);
}

TEST(Amp, StartsWithTheInitialKnobs) {
    const Amp amp = Amp::with_calibration(CALIBRATED, 48000.0f);
    EXPECT_EQ(amp.voicing(), AmpVoicing::from_knobs(Amp::initial_knobs()));
    EXPECT_EQ(amp.voicing().tone.model, 0.0f);
}

TEST(Amp, SameVoicingKeepsEveryState) {
    Amp a = Amp::with_calibration(CALIBRATED, 48000.0f);
    a.configure(voicing(3.5f));
    run(a, noise(2000, 0.3f));
    Amp b = a;
    b.configure(voicing(3.5f));
    const auto probe = noise(2000, 0.3f, 11);
    EXPECT_EQ(run(a, probe), run(b, probe));
}

TEST(Amp, StageSwitchedBackOnResumesFromRest) {
    Amp amp = Amp::with_calibration(CALIBRATED, 48000.0f);
    amp.configure(voicing(4.0f));
    amp.reset();
    run(amp, noise(3000, 0.5f));   // stage 3 runs and leaves its rest state
    amp.configure(voicing(2.0f));  // stage 3 off: frozen
    run(amp, noise(500, 0.5f, 9));
    const AmpVoicing raised = voicing(3.5f);
    amp.configure(raised);
    EXPECT_EQ(amp.stage(3).params().p[10], 0.5f);
    dsp::stage::Triode expected = amp.rest_stage(3);
    expected.configure(raised.triodes[3]);
    dsp::stage::Triode actual = amp.stage(3);
    for (float x : noise(200, 0.2f, 3)) EXPECT_EQ(actual.step(x), expected.step(x));
}

TEST(Amp, ColdSettingDoublesThePreToneGain) {
    Amp amp = Amp::with_calibration(CALIBRATED, 48000.0f);
    amp.configure(voicing(5.0f));
    EXPECT_EQ(amp.pre_tone_gain(), 35.01334f);
    amp.configure(voicing(5.1f));
    EXPECT_EQ(amp.pre_tone_gain(), 70.02668f);
}

TEST(Amp, LooksUpItsOwnCopyOfTheCalibration) {
    dsp::calibration::Calibration c = CALIBRATED;
    for (size_t i = 0; i < c.preamp_level.size(); ++i) c.preamp_level[i] = 0.001f * float(i + 1);
    for (size_t i = 0; i < c.drive_grit.size(); ++i) c.drive_grit[i] = 0.05f + 0.0001f * float(i);
    for (auto& v : c.drive_cold) v = 0.8f;
    Amp amp = Amp::with_calibration(c, 48000.0f);
    for (float stage : {2.0f, 5.1f}) {
        AmpKnobs k;
        k.stage = stage;
        k.mode = 2.3f;
        k.drive = 6.0f;
        const AmpVoicing v = AmpVoicing::from_knobs(k);
        amp.configure(v);
        EXPECT_EQ(amp.preamp_level(), c.preamp(v.tone.model, v.drive));
        EXPECT_EQ(amp.output_correction(), c.output_correction(v.drive, v.grit, v.stages, v.power));
    }
}

// No transient: after prepare or reset, silence in gives the settled output from the first
// sample on. "Steady" is within rounding: at high rates section B of the tone stack has poles a
// few ulps from DC, so its f32 recursion settles slightly away from the exact fixed point, and
// the power gain magnifies that. The calibration here feeds the power stage at a realistic
// level (a preamp level of 1 would feed it about 160 times hotter); a state left unsettled
// gives transients orders of magnitude above the bound.
TEST(Amp, SilenceAfterPrepareIsSteady) {
    dsp::calibration::Calibration calibration = CALIBRATED;
    calibration.preamp_level.fill(0.006f);
    AmpKnobs loud;
    loud.drive = 10.0f; loud.grit = 0.0f; loud.stage = 5.1f; loud.sag = 10.0f; loud.power_drive = 10.0f; loud.mode = 3.0f;
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (const AmpKnobs& k : {AmpKnobs{}, loud, Amp::initial_knobs()}) {
            Amp amp = Amp::with_calibration(calibration, 48000.0f);
            amp.configure(AmpVoicing::from_knobs(k));
            amp.prepare(rate, 256);
            auto check = [&](const char* what) {
                const auto y = run(amp, std::vector<float>(2048, 0.0f));
                float worst = 0.0f;
                for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(y[i] - y[0]));
                EXPECT_LT(worst, 1e-3f) << what << " rate " << rate << " drive " << k.drive;
            };
            check("prepare");
            run(amp, noise(1000, 0.8f));
            amp.reset();
            check("reset");
        }
    }
}

// Knob settings: the corners that matter plus seeded random ones, including values just
// outside the ranges.
std::vector<AmpKnobs> knob_sweep() {
    std::vector<AmpKnobs> out;
    AmpKnobs lo, hi;
    for (float* f : {&lo.drive, &lo.tight, &lo.grit, &lo.filter, &lo.power_drive, &lo.power_tight, &lo.sag,
                     &lo.low, &lo.mid, &lo.high, &lo.presence}) *f = 0.0f;
    lo.stage = 1.0f;
    lo.mode = 1.0f;
    for (float* f : {&hi.drive, &hi.tight, &hi.grit, &hi.filter, &hi.power_drive, &hi.power_tight, &hi.sag,
                     &hi.low, &hi.mid, &hi.high, &hi.presence}) *f = 10.0f;
    hi.stage = 5.1f;
    hi.mode = 3.0f;
    out.push_back(AmpKnobs{});
    out.push_back(lo);
    out.push_back(hi);
    uint32_t seed = 2024;
    auto uniform = [&](float a, float b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 24; ++i) {
        AmpKnobs k;
        for (float* f : {&k.drive, &k.tight, &k.grit, &k.filter, &k.power_drive, &k.power_tight, &k.sag,
                         &k.low, &k.mid, &k.high, &k.presence}) *f = uniform(-0.5f, 10.5f);
        k.stage = uniform(1.0f, 5.1f);
        k.mode = uniform(1.0f, 3.0f);
        out.push_back(k);
    }
    return out;
}

TEST(Amp, HostileInputsNeverEscapeAndTheAmplifierRecovers) {
    constexpr float bound = 64.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    // Absurd finite levels pump the charge integrators far beyond their ceilings; like a real
    // amplifier the model then blocks for a few seconds while the charge drains, so for those
    // only boundedness is required here, not that the next block sounds like a fresh start.
    struct Input { const char* name; std::vector<float> samples; bool blocks = false; };
    std::vector<float> mixed = noise(256, 1.0f);
    mixed[17] = NAN;
    mixed[100] = inf;
    mixed[101] = -inf;
    const Input inputs[] = {
        {"zero", std::vector<float>(256, 0.0f)},
        {"full scale square", [] { std::vector<float> v(256); for (size_t i = 0; i < v.size(); ++i) v[i] = (i / 16) % 2 ? 1.0f : -1.0f; return v; }()},
        {"+1e30", std::vector<float>(256, 1e30f), true},
        {"-1e30", std::vector<float>(256, -1e30f), true},
        {"alternating 1e30", [] { std::vector<float> v(256); for (size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? 1e30f : -1e30f; return v; }(), true},
        {"NaN", std::vector<float>(256, NAN)},
        {"noise with NaN and infinities", mixed},
        {"denormals", std::vector<float>(256, denormal)},
    };
    const auto probe = noise(512, 0.3f, 77);
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        for (const AmpKnobs& k : knob_sweep()) {
            Amp fresh = Amp::with_calibration(CALIBRATED, 48000.0f);
            fresh.configure(AmpVoicing::from_knobs(k));
            fresh.prepare(rate, 256);
            const auto reference = run(fresh, probe);
            for (const auto& in : inputs) {
                Amp amp = fresh;
                amp.reset();
                const auto y = run(amp, in.samples);
                for (size_t i = 0; i < y.size(); ++i)
                    ASSERT_TRUE(std::isfinite(y[i]) && std::fabs(y[i]) < bound)
                        << in.name << " rate " << rate << " drive " << k.drive << " sample " << i << " = " << y[i];
                ASSERT_TRUE(amp.state_finite()) << in.name << " rate " << rate;
                // After the bad block the amplifier still plays: a probe comes out finite and
                // audible, the same way it does from a fresh start.
                const auto after = run(amp, probe);
                double energy = 0.0, fresh_energy = 0.0;
                for (size_t i = 0; i < after.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(after[i])) << in.name << " rate " << rate;
                    energy += double(after[i]) * after[i];
                    fresh_energy += double(reference[i]) * reference[i];
                }
                if (!in.blocks && fresh_energy > 1e-12) {
                    EXPECT_GT(energy, 1e-3 * fresh_energy) << in.name << " rate " << rate;
                }
            }
        }
    }
}

TEST(Amp, EmptyBlockDoesNothing) {
    Amp amp = Amp::with_calibration(CALIBRATED, 48000.0f);
    run(amp, noise(100, 0.4f));
    Amp copy = amp;
    amp.process({});
    const auto probe = noise(100, 0.4f, 2);
    EXPECT_EQ(run(amp, probe), run(copy, probe));
}

}  // namespace

// Pedal slot: what configure keeps and clears, the processing rate of the drive models and
// their half-band oversampler, the chorus line sizing, switching models and sweeping knobs
// while audio runs, and hostile samples.
#include "dsp/pedals.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace dsp::pedals;

constexpr Effect MODELS[] = {Effect::Green, Effect::Orange, Effect::Rodent, Effect::Comp, Effect::Chorus, Effect::Boost};
constexpr PedalKnobs DEFAULTS{{5.0f, 5.0f, 10.0f, 5.0f}};

PedalKnobs knobs(float k0, float k1, float k2, float k3) { return PedalKnobs{{k0, k1, k2, k3}}; }

std::vector<float> noise(size_t n, uint32_t seed = 11) { return test_support::noise(n, 0.5f, seed); }

std::vector<float> sine(size_t n, float frequency, float amplitude, float rate = 48000.0f) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = amplitude * std::sin(2.0f * float(M_PI) * frequency * float(i) / rate);
    return out;
}

std::vector<float> processed(Slot& slot, std::vector<float> x) {
    slot.process(x);
    return x;
}

bool bit_identical(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
               return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
           });
}

TEST(Slot, NewSlotGivenTheEmptyTuplePassesAudioUnchanged) {
    Slot slot(48000.0f);
    EXPECT_EQ(slot.effect(), Effect::None);
    EXPECT_TRUE(slot.enabled());
    EXPECT_EQ(slot.knobs(), DEFAULTS);
    slot.configure(EMPTY_SLOT);
    EXPECT_FALSE(slot.enabled());
    const std::vector<float> x = noise(512);
    EXPECT_TRUE(bit_identical(processed(slot, x), x));
}

TEST(Slot, DisabledOrEmptySlotIsBitIdentical) {
    std::vector<float> x = noise(512);
    x[3] = std::numeric_limits<float>::quiet_NaN();
    x[4] = std::numeric_limits<float>::denorm_min();
    for (Effect e : MODELS) {
        Slot slot(48000.0f);
        slot.configure({e, false, knobs(8, 3, 10, 9)});
        EXPECT_TRUE(bit_identical(processed(slot, x), x)) << int(e);
    }
    Slot none(48000.0f);
    none.configure({Effect::None, true, knobs(8, 3, 10, 9)});
    EXPECT_TRUE(bit_identical(processed(none, x), x));
}

TEST(Slot, ChorusKnobChangeKeepsLineAndPhaseButAnEffectRoundTripClears) {
    Slot slot(48000.0f);
    slot.configure({Effect::Chorus, true, DEFAULTS});
    processed(slot, noise(3000));
    const float phase = slot.chorus().phase();
    const size_t write = slot.chorus().write_position();
    const float sample = slot.chorus().line_at(10);
    ASSERT_NE(sample, 0.0f);
    slot.configure({Effect::Chorus, true, knobs(7, 2, 8, 5)});
    EXPECT_EQ(slot.chorus().phase(), phase);
    EXPECT_EQ(slot.chorus().write_position(), write);
    EXPECT_EQ(slot.chorus().line_at(10), sample);
    EXPECT_FLOAT_EQ(slot.chorus().frequency(), 4.4f * 0.7f + 0.1f);

    slot.configure({Effect::Boost, true, DEFAULTS});
    slot.configure({Effect::Chorus, true, DEFAULTS});
    EXPECT_EQ(slot.chorus().phase(), 0.0f);
    EXPECT_EQ(slot.chorus().write_position(), 0u);
    for (size_t i = 0; i < slot.chorus().length(); ++i) ASSERT_EQ(slot.chorus().line_at(i), 0.0f);
}

// Turning a running model off and on again starts it from silence: it then renders exactly what
// a freshly selected model renders.
TEST(Slot, OffAndOnAgainStartsFromClearedState) {
    const std::vector<float> warm = noise(2000, 3), x = noise(1000, 4);
    for (Effect e : MODELS) {
        Slot slot(48000.0f);
        slot.configure({e, true, knobs(7, 4, 9, 6)});
        processed(slot, warm);
        slot.configure({e, false, knobs(7, 4, 9, 6)});
        slot.configure({e, true, knobs(7, 4, 9, 6)});
        Slot fresh(48000.0f);
        fresh.configure({e, true, knobs(7, 4, 9, 6)});
        EXPECT_TRUE(bit_identical(processed(slot, x), processed(fresh, x))) << int(e);
    }
}

TEST(Slot, RepeatedTupleAndTurningOnChangeNothing) {
    Slot slot(48000.0f), twin(48000.0f);
    for (Slot* s : {&slot, &twin}) {
        s->configure({Effect::Rodent, true, DEFAULTS});
        processed(*s, noise(700));
    }
    slot.configure({Effect::Rodent, true, DEFAULTS});
    const std::vector<float> x = noise(500, 9);
    EXPECT_TRUE(bit_identical(processed(slot, x), processed(twin, x)));
    EXPECT_EQ(slot.rodent().slew, twin.rodent().slew);
}

TEST(Slot, KnobChangesWhileDisabledStillReachTheModel) {
    Slot slot(48000.0f);
    slot.configure({Effect::Green, false, DEFAULTS});
    slot.configure({Effect::Green, false, knobs(10, 5, 10, 5)});
    EXPECT_EQ(slot.green().clip_gain, 111.0f);
}

TEST(Slot, NaNKnobsAlwaysCountAsAChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(knobs(nan, 5, 10, 5) == knobs(nan, 5, 10, 5));
    EXPECT_FALSE((SlotSettings{Effect::Green, true, knobs(5, nan, 10, 5)} ==
                  SlotSettings{Effect::Green, true, knobs(5, nan, 10, 5)}));
    EXPECT_TRUE((SlotSettings{Effect::Green, true, DEFAULTS} == SlotSettings{Effect::Green, true, DEFAULTS}));
}

TEST(Slot, DriveModelsRunAtTwiceTheRateBelow882kHz) {
    struct Case {
        float rate, processing;
    };
    constexpr Case cases[] = {{44100.0f, 88200.0f}, {48000.0f, 96000.0f}, {88200.0f, 88200.0f}, {96000.0f, 96000.0f}};
    for (const auto& c : cases) {
        Slot slot(48000.0f);
        slot.prepare(c.rate, 256);
        slot.configure({Effect::Orange, true, DEFAULTS});
        EXPECT_EQ(slot.orange().rate, c.processing) << c.rate;
        slot.configure({Effect::Rodent, true, DEFAULTS});
        EXPECT_FLOAT_EQ(slot.rodent().slew_step, 300000.0f / c.processing) << c.rate;
    }
}

// The slot's half-band pair around the model, compared with a hand-built chain; at 88.2 kHz and
// above the model runs directly.
TEST(Slot, OversampledDriveMatchesTheHalfBandChain) {
    for (float rate : {48000.0f, 96000.0f}) {
        Slot slot(rate);
        slot.configure({Effect::Orange, true, knobs(6, 4, 10, 7)});
        OrangeDist model;
        model.prepare(Slot::processing_rate(rate), 0);
        model.configure(knobs(6, 4, 10, 7));
        HalfBand halfband;
        const std::vector<float> x = sine(1000, 330.0f, 0.3f, rate);
        const std::vector<float> y = processed(slot, x);
        for (size_t i = 0; i < x.size(); ++i) {
            float expected;
            if (rate < Slot::OVERSAMPLE_BELOW) {
                const HalfBand::Pair up = halfband.up(x[i]);
                const float ya = model.step(up.a);
                const float yb = model.step(up.b);
                expected = halfband.down(ya, yb);
            } else {
                expected = model.step(x[i]);
            }
            ASSERT_EQ(y[i], expected) << rate << " " << i;
        }
    }
}

// The drive models run a block in chunks and sub-blocks (Orange and Rodent inside the
// half-band's chunks, its way up one chunk ahead of its way down; each model's recursive
// parts skewed by sub-block; the remainder stepped): for any block size the slot must give
// the bits of stepping the chain one sample at a time. Hot noise drives the models into
// their rails, clippers and slew limiter.
template <class Model>
std::vector<float> stepped_chain(const PedalKnobs& k, float rate, bool oversampled, const std::vector<float>& x) {
    Model model;
    model.prepare(oversampled ? Slot::processing_rate(rate) : rate, 0);
    model.configure(k);
    HalfBand halfband;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if (oversampled && rate < Slot::OVERSAMPLE_BELOW) {
            const HalfBand::Pair up = halfband.up(x[i]);
            const float ya = model.step(up.a);
            const float yb = model.step(up.b);
            y[i] = halfband.down(ya, yb);
        } else {
            y[i] = model.step(x[i]);
        }
    }
    return y;
}

TEST(Slot, DriveBlocksOfAnySizeMatchSteppingSampleBySample) {
    struct Case {
        Effect effect;
        float rate;
        PedalKnobs knobs;
    };
    const Case cases[] = {
        {Effect::Orange, 44100.0f, knobs(10, 10, 10, 10)}, {Effect::Orange, 48000.0f, knobs(6, 4, 10, 7)},
        {Effect::Orange, 96000.0f, knobs(10, 0, 8, 10)},   {Effect::Rodent, 44100.0f, knobs(10, 10, 10, 10)},
        {Effect::Rodent, 48000.0f, knobs(3, 7, 9, 6)},     {Effect::Rodent, 88200.0f, knobs(10, 2, 10, 10)},
        {Effect::Green, 48000.0f, knobs(10, 10, 10, 10)},  {Effect::Green, 96000.0f, knobs(7, 3, 8, 6)},
    };
    constexpr size_t SIZES[] = {1, 7, 15, 16, 17, 31, 33, 64, 100, 127, 129, 257, 700};
    std::vector<float> x = noise(2100);
    for (float& v : x) v *= 8.0f;
    for (const auto& c : cases) {
        const std::vector<float> expected =
            c.effect == Effect::Orange   ? stepped_chain<OrangeDist>(c.knobs, c.rate, true, x)
            : c.effect == Effect::Rodent ? stepped_chain<RodentFuzz>(c.knobs, c.rate, true, x)
                                         : stepped_chain<GreenOd>(c.knobs, c.rate, false, x);
        for (size_t size : SIZES) {
            Slot slot(c.rate);
            slot.prepare(c.rate, size);
            slot.configure({c.effect, true, c.knobs});
            std::vector<float> y = x;
            for (size_t at = 0; at < y.size(); at += size) slot.process(y.data() + at, std::min(size, y.size() - at));
            EXPECT_TRUE(bit_identical(y, expected)) << int(c.effect) << " " << c.rate << " " << size;
        }
    }
}

// The half-band pair passes the audio band: a 1 kHz tone comes back at its level.
TEST(HalfBand, PassesTheAudioBandAtUnityGain) {
    HalfBand halfband;
    const std::vector<float> x = sine(9600, 1000.0f, 0.5f);
    float peak = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        const HalfBand::Pair up = halfband.up(x[i]);
        const float y = halfband.down(up.a, up.b);
        if (i > 4800) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST(Slot, ChorusLineLengthFollowsTheRate) {
    struct Case {
        float rate;
        size_t length;
    };
    constexpr Case cases[] = {{48000.0f, 1024}, {44100.0f, 941}, {96000.0f, 2048}, {192000.0f, 4096}, {100.0f, 4}};
    for (const auto& c : cases) {
        Slot slot(48000.0f);
        slot.configure({Effect::Chorus, true, knobs(0, 10, 10, 5)});
        slot.prepare(c.rate, 256);
        EXPECT_EQ(slot.chorus().length(), c.length) << c.rate;
        EXPECT_EQ(Slot(c.rate).chorus().length(), c.length) << c.rate;
        // The longest sweep stays inside the line at every rate.
        const std::vector<float> y = processed(slot, noise(size_t(c.rate) + 100));
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); }));
    }
}

TEST(Slot, PrepareReconfiguresTheSelectedModelAndClears) {
    Slot slot(48000.0f);
    slot.configure({Effect::Comp, true, DEFAULTS});
    processed(slot, noise(500));
    slot.prepare(44100.0f, 256);
    EXPECT_EQ(slot.sample_rate(), 44100.0f);
    EXPECT_EQ(slot.comp().mode, Comp::Mode::Mapped);
    EXPECT_EQ(slot.comp().mapped_s1, 0.0);
    EXPECT_EQ(slot.comp().envelope.s1, 0.0f);
}

// A NaN or infinite sample (or a model driven past the float range) makes that block
// non-finite; the slot clears itself afterwards, so the next block sounds like a fresh slot.
TEST(Slot, HostileSamplesDoNotPoisonLaterBlocks) {
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 3e38f};
    const std::vector<float> later = noise(800, 21);
    for (Effect e : MODELS) {
        for (float bad : bad_values) {
            Slot slot(48000.0f), fresh(48000.0f);
            slot.configure({e, true, knobs(7, 4, 9, 10)});
            fresh.configure({e, true, knobs(7, 4, 9, 10)});
            std::vector<float> x = noise(256);
            x[17] = bad;
            const std::vector<float> y = processed(slot, x);
            if (std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); })) continue;
            EXPECT_TRUE(bit_identical(processed(slot, later), processed(fresh, later))) << int(e) << " " << bad;
        }
        // Denormal input is just quiet input.
        Slot slot(48000.0f);
        slot.configure({e, true, knobs(7, 4, 9, 10)});
        const std::vector<float> tiny(512, std::numeric_limits<float>::denorm_min());
        const std::vector<float> y = processed(slot, tiny);
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v) && std::fabs(v) < 1e-3f; }))
            << int(e);
        const std::vector<float> z = processed(slot, later);
        EXPECT_TRUE(std::all_of(z.begin(), z.end(), [](float v) { return std::isfinite(v); })) << int(e);
    }
}

// ---- switching and sweeping while audio runs ----------------------------------------------

constexpr size_t BLOCK = 64;
constexpr float RATE = 48000.0f;

struct Render {
    float peak = 0.0f;      // largest magnitude
    float max_step = 0.0f;  // largest sample-to-sample jump
    bool finite = true;
};

// Renders `blocks` blocks of a 220 Hz tone, giving the slot its tuple from `tuple_at` before
// each block; statistics skip the first `settle` samples.
template <class TupleAt>
Render render(Slot& slot, size_t blocks, TupleAt tuple_at, size_t settle = 4800) {
    Render r;
    const std::vector<float> tone = sine(blocks * BLOCK, 220.0f, 0.4f, RATE);
    float previous = 0.0f;
    for (size_t b = 0; b < blocks; ++b) {
        slot.configure(tuple_at(b));
        std::vector<float> x(tone.begin() + b * BLOCK, tone.begin() + (b + 1) * BLOCK);
        slot.process(x);
        for (size_t i = 0; i < BLOCK; ++i) {
            const size_t at = b * BLOCK + i;
            r.finite = r.finite && std::isfinite(x[i]);
            if (at >= settle) {
                r.peak = std::max(r.peak, std::fabs(x[i]));
                r.max_step = std::max(r.max_step, std::fabs(x[i] - previous));
            }
            previous = x[i];
        }
    }
    return r;
}

// Every model's gain is bounded: clippers and unity-gain filters for the drive models, at most
// 20 dB of equaliser and 17.5 dB of output level for the others.
TEST(SlotWhileRunning, SwitchingModelsEveryBlockStaysFiniteAndBounded) {
    const std::vector<PedalKnobs> settings = {DEFAULTS, knobs(10, 10, 10, 10), knobs(0, 0, 5, 10), knobs(10, 0, 10, 10)};
    for (const PedalKnobs& k : settings) {
        Slot slot(RATE);
        const Render r = render(slot, 1500, [&](size_t b) {
            return SlotSettings{MODELS[(b * 7 + b / 5) % 6], b % 13 != 0, k};
        }, 0);
        EXPECT_TRUE(r.finite);
        EXPECT_LT(r.peak, 0.4f * 10.0f * 7.5f);
    }
}

// Sweeping one knob from 0 to 10 over 1.5 s (a new value every block) keeps every filter's
// state, so the output never jumps further than it does with the knob standing still somewhere
// on that range. The boost is swept with its band at each of its three filters.
TEST(SlotWhileRunning, KnobSweepsAreFreeOfClicks) {
    struct Case {
        Effect effect;
        PedalKnobs base;
    };
    std::vector<Case> cases;
    for (Effect e : MODELS) cases.push_back({e, DEFAULTS});
    cases.push_back({Effect::Boost, knobs(8, 0, 10, 5)});
    cases.push_back({Effect::Boost, knobs(8, 10, 10, 5)});
    for (const auto& [e, base] : cases) {
        for (size_t knob = 0; knob < 4; ++knob) {
            const size_t blocks = 1200;
            auto with = [&](float v) {
                PedalKnobs k = base;
                k.values[knob] = v;
                return SlotSettings{e, true, k};
            };
            float static_step = 0.0f, static_peak = 0.0f;
            for (int g = 0; g <= 20; ++g) {
                Slot slot(RATE);
                const Render r = render(slot, 300, [&](size_t) { return with(0.5f * float(g)); });
                static_step = std::max(static_step, r.max_step);
                static_peak = std::max(static_peak, r.peak);
            }
            Slot slot(RATE);
            const Render swept = render(slot, blocks, [&](size_t b) {
                return with(10.0f * float(b) / float(blocks - 1));
            });
            EXPECT_TRUE(swept.finite) << int(e) << " knob " << knob;
            EXPECT_LE(swept.max_step, 1.1f * static_step) << int(e) << " knob " << knob;
            EXPECT_LE(swept.peak, 1.1f * static_peak) << int(e) << " knob " << knob;
        }
    }
}

}  // namespace

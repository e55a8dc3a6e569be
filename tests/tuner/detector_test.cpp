// Pitch detector: its geometry at common rates, accuracy on plucked strings, refusal of
// silence and noise, note confirmation counts and the hold and loss of a reading.
#include "tuner/detector.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tuner/signals.hpp"

namespace {

using tuner::Detector;
using tuner::ReadingState;
using namespace tuner_test;

TEST(Detector, GeometryFollowsTheRate) {
    struct Case {
        float rate;
        size_t d;
        float r;
        size_t l0, w, n, history, min_lag;
        float lowpass;
    };
    constexpr Case cases[] = {
        {44100, 4, 11025, 409, 1233, 2048, 3396, 6, 2000},
        {48000, 4, 12000, 445, 1341, 2048, 3685, 7, 2000},
        {96000, 9, 96000.0f / 9, 396, 1194, 2048, 3290, 6, 2000},
        {8000, 1, 8000, 297, 897, 2048, 2500, 5, 1600},
        {0, 1, 1, 1, 9, 16, 130, 2, 0.2f},  // nonsense rate: clamped to 1 Hz, still consistent
    };
    for (const auto& c : cases) {
        Detector d(c.rate, 440);
        EXPECT_EQ(d.decimation(), c.d) << c.rate;
        EXPECT_FLOAT_EQ(d.decimated_rate(), c.r) << c.rate;
        EXPECT_EQ(d.longest_period(), c.l0) << c.rate;
        EXPECT_EQ(d.window(), c.w) << c.rate;
        EXPECT_EQ(d.fft_size(), c.n) << c.rate;
        EXPECT_EQ(d.history_length(), c.history) << c.rate;
        EXPECT_EQ(d.minimum_lag(), c.min_lag) << c.rate;
        EXPECT_FLOAT_EQ(d.lowpass_frequency(), c.lowpass) << c.rate;
    }
}

TEST(Detector, InterpolateRefinesParabolicPeaks) {
    struct Case {
        float a, b, c;
        float position, height;
    };
    constexpr Case cases[] = {
        {0.5f, 1.0f, 0.5f, 5.0f, 1.0f},        // symmetric
        {0.0f, 1.0f, 0.5f, 5.1666667f, 1.0208333f},
        {1.0f, 1.0f, 1.0f, 5.0f, 1.0f},        // flat: no curvature
        {0.0f, 0.0f, 1.0f, 4.5f, -0.125f},     // clamped to half a sample
    };
    for (const auto& c : cases) {
        const float values[] = {0, 0, 0, 0, c.a, c.b, c.c};
        const auto [position, height] = Detector::interpolate(values, 5);
        EXPECT_NEAR(position, c.position, 1e-5f) << c.a << " " << c.c;
        EXPECT_NEAR(height, c.height, 1e-5f) << c.a << " " << c.c;
    }
}

struct Outcome {
    size_t live = 0;          // live readings after the settling time
    size_t wrong_note = 0;    // readings naming another note
    size_t octave_errors = 0; // ... off by a multiple of 12
    double worst_cents = 0.0; // largest |error| of live readings after settling
    double first_live = -1.0; // seconds
};

// Runs the detector over a signal in 512-sample blocks (like the editor's ticks) and judges
// every live reading against the expected note and cents.
Outcome judge(const std::vector<float>& signal, double rate, int note, double cents, double settle) {
    Detector d(float(rate), 440.0f);
    Outcome out;
    for (size_t at = 0; at < signal.size(); at += 512) {
        d.push(signal.data() + at, std::min<size_t>(512, signal.size() - at));
        const auto& reading = d.reading();
        if (reading.state != ReadingState::Live) continue;
        const double t = double(at + 512) / rate;
        if (out.first_live < 0) out.first_live = t;
        if (reading.note != note) {
            ++out.wrong_note;
            if ((reading.note - note) % 12 == 0) ++out.octave_errors;
            continue;
        }
        if (t < settle) continue;
        ++out.live;
        out.worst_cents = std::max(out.worst_cents, std::abs(double(reading.cents) - cents));
    }
    return out;
}

TEST(Detector, PluckedStringsAreNamedAndMeasuredToACent) {
    // Open strings in standard tuning and higher notes up to E6, each detuned, with
    // inharmonic partials and noise at -60 dB. Allowed error after 0.4 s: 1 cent.
    constexpr double ALLOWED_CENTS = 1.0;
    constexpr int notes[] = {40, 45, 50, 55, 59, 64, 69, 76, 81, 88};
    constexpr double detune[] = {-23.0, -7.5, 0.0, 11.0, 31.0};
    for (double rate : {44100.0, 48000.0}) {
        for (int note : notes) {
            for (size_t i = 0; i < 3; ++i) {
                const double cents = detune[(i + size_t(note)) % std::size(detune)];
                Pluck p{note_frequency(note) * std::exp2(cents / 1200.0)};
                p.seed = uint32_t(note * 7 + i);
                p.decay = note < 60 ? 2.0 : 1.0;
                const auto outcome = judge(pluck(p, rate, 1.5), rate, note, cents, 0.4);
                const auto label = ::testing::Message() << rate << " Hz, note " << note << ", " << cents << " cents";
                EXPECT_EQ(outcome.octave_errors, 0u) << label;
                EXPECT_EQ(outcome.wrong_note, 0u) << label;
                EXPECT_GT(outcome.live, 30u) << label;
                EXPECT_LE(outcome.worst_cents, ALLOWED_CENTS) << label;
                EXPECT_LT(outcome.first_live, 0.25) << label;
            }
        }
    }
}

TEST(Detector, NoisyPlucksStayOnTheirNote) {
    // Noise at -40 dB under a quieter string: no octave errors, a few cents at most.
    constexpr double ALLOWED_CENTS = 3.0;
    for (int note : {40, 45, 50, 55, 59, 64}) {
        Pluck p{note_frequency(note)};
        p.noise_rms = 0.01;
        p.level = 0.2;
        p.seed = uint32_t(note);
        const auto outcome = judge(pluck(p, 44100, 1.5), 44100, note, 0.0, 0.4);
        EXPECT_EQ(outcome.octave_errors, 0u) << note;
        EXPECT_EQ(outcome.wrong_note, 0u) << note;
        EXPECT_GT(outcome.live, 20u) << note;
        EXPECT_LE(outcome.worst_cents, ALLOWED_CENTS) << note;
    }
}

TEST(Detector, NotesOutsideTheRangeAreNeverAccepted) {
    for (double f : {20.0, 25.0, 1750.0, 2000.0}) {
        Detector d(44100, 440);
        d.push(tone(f, 44100, 1.5));
        EXPECT_EQ(d.reading().state, ReadingState::None) << f;
        EXPECT_EQ(d.confirmed_note(), std::nullopt) << f;
    }
}

TEST(Detector, SilenceAndNoiseGiveNoReading) {
    struct Case {
        const char* name;
        std::vector<float> signal;
        bool unpitched;  // the unpitched count rises
    };
    const Case cases[] = {
        {"digital silence", std::vector<float>(96000, 0.0f), false},
        {"noise at the silence threshold", white_noise(0.0009, 48000, 2.0), false},
        {"loud white noise", white_noise(0.1, 48000, 2.0), true},
        {"quiet white noise", white_noise(0.02, 48000, 2.0, 9), false},  // below 0.01 once filtered
        {"moderate white noise", white_noise(0.05, 48000, 2.0, 9), true},
    };
    for (const auto& c : cases) {
        Detector d(48000, 440);
        uint64_t most = 0;
        for (size_t at = 0; at < c.signal.size(); at += 512) {
            d.push(c.signal.data() + at, std::min<size_t>(512, c.signal.size() - at));
            most = std::max(most, d.unpitched_count());
        }
        EXPECT_EQ(d.reading().state, ReadingState::None) << c.name;
        EXPECT_TRUE(d.trace().empty()) << c.name;
        if (c.unpitched)
            EXPECT_GT(most, 20u) << c.name;
        else
            EXPECT_EQ(most, 0u) << c.name;
    }
}

// Pushes one decimated sample's worth at a time and returns the hop count (analyses since
// construction) at which `done` first holds.
template <typename Done>
size_t hops_until(Detector& d, const std::vector<float>& signal, Done done) {
    for (size_t at = 0; at + d.decimation() <= signal.size(); at += d.decimation()) {
        d.push(signal.data() + at, d.decimation());
        if (d.total_decimated() % Detector::HOP == 0 && done()) return d.total_decimated() / Detector::HOP;
    }
    return 0;
}

TEST(Detector, FirstNoteIsConfirmedOnItsSecondHopAndShownOnItsFourth) {
    Detector d(44100, 440);
    const auto a4 = tone(440, 44100, 1.0);
    // The first analysis needs a full window: hop 10 (1280 decimated samples >= 1233).
    const size_t confirmed = hops_until(d, a4, [&] { return d.confirmed_note() == 69; });
    EXPECT_EQ(confirmed, 11u);
    Detector e(44100, 440);
    const size_t shown = hops_until(e, a4, [&] { return e.reading().state == ReadingState::Live; });
    EXPECT_EQ(shown, 13u);
    EXPECT_EQ(e.reading().note, 69);
    EXPECT_NEAR(e.reading().cents, 0.0f, 0.05f);
    EXPECT_NEAR(e.reading().frequency, 440.0f, 0.02f);
}

TEST(Detector, LargeJumpsNeedEightHopsOthersThree) {
    // The old note, a gap just longer than the analysis window (so no frame mixes the two
    // notes) but shorter than the time that loses a note, then the new note.
    struct Case {
        int from, to;
        uint32_t hops;
    };
    constexpr Case cases[] = {{57, 69, 8}, {45, 64, 8}, {45, 69, 8}, {57, 58, 3}, {57, 64, 3}, {69, 57, 8}, {64, 62, 3}};
    const double rate = 44100;
    for (const auto& c : cases) {
        Detector d(float(rate), 440);
        d.push(tone(note_frequency(c.from), rate, 0.8));
        ASSERT_EQ(d.confirmed_note(), c.from);
        d.push(std::vector<float>(size_t(0.118 * rate), 0.0f));
        ASSERT_EQ(d.confirmed_note(), c.from) << "the gap lost the note";
        const auto next = tone(note_frequency(c.to), rate, 1.0);
        uint32_t most = 0;
        const size_t hop = hops_until(d, next, [&] {
            if (d.candidate_note() == c.to) most = std::max(most, d.candidate_hops());
            return d.confirmed_note() == c.to;
        });
        EXPECT_NE(hop, 0u) << c.from << " -> " << c.to;
        EXPECT_EQ(most + 1, c.hops) << c.from << " -> " << c.to;
    }
}

TEST(Detector, ReadingIsHeldThenLostWhenTheNoteStops) {
    const double rate = 48000;
    Detector d(float(rate), 440);
    d.push(tone(196, rate, 1.0));
    ASSERT_EQ(d.reading().state, ReadingState::Live);
    ASSERT_FALSE(d.trace().empty());
    const double last_point = d.trace().back().time;
    // Silence: failing hops hold the reading and lose the note 0.15 s after the last estimate.
    d.push(std::vector<float>(size_t(0.3 * rate), 0.0f));
    EXPECT_EQ(d.reading().state, ReadingState::Held);
    EXPECT_EQ(d.reading().note, 55);
    EXPECT_EQ(d.confirmed_note(), std::nullopt);
    // The trace keeps its points for 4.25 s, then drops them.
    d.push(std::vector<float>(size_t((4.25 - 0.3 - 0.1) * rate), 0.0f));
    EXPECT_FALSE(d.trace().empty());
    d.push(std::vector<float>(size_t(0.4 * rate), 0.0f));
    EXPECT_TRUE(d.trace().empty());
    EXPECT_GT(d.time() - last_point, 4.25);
}

TEST(Detector, BriefDropoutHoldsWithoutLosingTheNote) {
    const double rate = 44100;
    Detector d(float(rate), 440);
    d.push(tone(110, rate, 1.0));
    ASSERT_EQ(d.reading().state, ReadingState::Live);
    // White noise replaces the note for a moment: failing hops, but the note survives 0.15 s.
    const auto burst = white_noise(0.05, rate, 0.05);
    d.push(burst);
    EXPECT_EQ(d.confirmed_note(), 45);
    d.push(tone(110, rate, 1.0));
    EXPECT_EQ(d.reading().state, ReadingState::Live);
    EXPECT_EQ(d.reading().note, 45);
}

TEST(Detector, TraceFollowsTheReadingWithinItsWindow) {
    const double rate = 48000;
    Detector d(float(rate), 440);
    d.push(tone(329.6275569128699 * std::exp2(12.0 / 1200), rate, 6.0));
    ASSERT_FALSE(d.trace().empty());
    EXPECT_LE(d.time() - d.trace().front().time, 4.25 + Detector::HOP / d.decimated_rate());
    EXPECT_GT(d.time() - d.trace().front().time, 4.2);
    for (size_t i = 1; i < d.trace().size(); ++i) ASSERT_GT(d.trace()[i].time, d.trace()[i - 1].time);
    EXPECT_EQ(d.trace().back().note, 64);
    EXPECT_NEAR(d.trace().back().cents, 12.0f, 0.1f);
}

TEST(Detector, ReferenceChangeNeedsANewConfirmation) {
    const double rate = 44100;
    Detector d(float(rate), 440);
    d.push(tone(440, rate, 1.0));
    ASSERT_EQ(d.reading().state, ReadingState::Live);
    d.set_reference(432);
    EXPECT_EQ(d.reading().state, ReadingState::Held);
    EXPECT_EQ(d.confirmed_note(), std::nullopt);
    d.push(tone(440, rate, 1.0));
    EXPECT_EQ(d.reading().state, ReadingState::Live);
    EXPECT_NEAR(d.reading().cents, 1200.0 * std::log2(440.0 / 432.0), 0.1);
}

}  // namespace

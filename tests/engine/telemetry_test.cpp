// The telemetry record and the engine's measuring: snapshot order, retries, change
// counting, meter decay, scope points per interval and display compression, and a reader
// running against a writer on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <thread>

#include "engine/metering.hpp"
#include "telemetry.hpp"

namespace {

using engine::Metering;
using telemetry::ScopePoint;
using telemetry::Telemetry;

// n samples of one constant input and output through a window.
void window(Metering& m, Telemetry& t, double rate, size_t n, float in, float out) {
    // Each call is one telemetry window, but the position within a scope interval and the held
    // peaks live in the Metering, so consecutive calls measure one continuous signal.
    m.open(t);
    for (size_t i = 0; i < n; ++i) {
        m.frame(in, in, in, out, out, rate, t);
    }
    m.close(rate, t);
}

TEST(Telemetry, StartsEmptyWithNoFactor) {
    Telemetry t;
    // Zero is a valid factor index, meaning 1x, so the absence of a factor needs a value of its
    // own.
    EXPECT_EQ(t.oversampling.load(), 0xFFFFFFFFu);
    EXPECT_EQ(t.sample_rate.load(), 0u);
    EXPECT_EQ(t.frames.load(), 0u);
    const auto s = t.snapshot();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->points_written, 0u);
    EXPECT_EQ(s->change_counter, 0u);
}

TEST(Telemetry, SnapshotHoldsThePointsOldestFirst) {
    struct Case { uint64_t written; size_t zeros; uint64_t first; };
    // The ring keeps the newest 288 points. After 100 writes the snapshot begins with 188 empty
    // points; after 300 the oldest 12 are gone and it begins with the value 13. Values start at 1
    // so that a written point cannot pass for an empty one.
    const Case cases[] = {{100, 188, 0}, {288, 0, 0}, {300, 0, 12}, {1000, 0, 712}};
    for (const auto& c : cases) {
        Telemetry t;
        t.open_window();
        for (uint64_t k = 0; k < c.written; ++k) t.write_point({float(k + 1), 0, 0, 0});
        t.close_window();
        const auto s = t.snapshot();
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->points_written, c.written);
        for (size_t i = 0; i < c.zeros; ++i) ASSERT_EQ(s->points[i], ScopePoint{}) << i;
        for (size_t i = c.zeros; i < telemetry::SCOPE_POINTS; ++i)
            ASSERT_EQ(s->points[i].input_low, float(c.first + (i - c.zeros) + 1)) << c.written << " at " << i;
        EXPECT_EQ(s->points.back().input_low, float(c.written));
        // The counter goes up once for the window, not once per point.
        EXPECT_EQ(s->change_counter, 1u);
    }
}

TEST(Telemetry, AWriteInProgressThroughThreeAttemptsGivesNothing) {
    Telemetry t;
    // Opening makes the sequence odd and closing makes it even again. A reader on this same thread
    // can never see the window close, so the snapshot must give up after a bounded number of
    // attempts.
    t.open_window();
    EXPECT_FALSE(t.snapshot().has_value());
    t.close_window();
    EXPECT_TRUE(t.snapshot().has_value());
    EXPECT_EQ(t.sequence.load(), 2u);
}

TEST(Telemetry, HeaderRoundsTheRate) {
    struct Case { double rate; uint32_t stored; };
    // Halves round up, and rates that do not fit are clamped to the ends of the 32-bit range,
    // since converting an out-of-range double to an integer is undefined in C++.
    const Case cases[] = {{44100.4, 44100}, {44100.5, 44101}, {-5.0, 0}, {1e12, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        Telemetry t;
        t.write_header(true, c.rate, 128, 2);
        EXPECT_EQ(t.sample_rate.load(), c.stored) << c.rate;
        EXPECT_EQ(t.frames.load(), 128u);
        EXPECT_EQ(t.oversampling.load(), 2u);
        EXPECT_TRUE(t.mono.load());
    }
}

TEST(Metering, OnePointPerTenMilliseconds) {
    struct Case { double rate; size_t interval; };
    // The interval is the rate divided by 100 and at least one frame: 50 Hz would give half a
    // frame and gets 1.
    const Case cases[] = {{48000, 480}, {44100, 441}, {50, 1}, {96000, 960}};
    for (const auto& c : cases) {
        Telemetry t;
        Metering m;
        // One frame short of an interval writes nothing, and the single frame of the next window
        // completes the point, so the count must survive closing and reopening.
        window(m, t, c.rate, c.interval - 1, 0.5f, 0.5f);
        EXPECT_EQ(t.points_written.load(), 0u) << c.rate;
        window(m, t, c.rate, 1, 0.5f, 0.5f);
        EXPECT_EQ(t.points_written.load(), 1u) << c.rate;
        window(m, t, c.rate, 3 * c.interval, 0.5f, 0.5f);
        EXPECT_EQ(t.points_written.load(), 4u) << c.rate;
    }
}

TEST(Metering, FullScaleSquareWaveShowsAsAboutOnePointZeroOne) {
    Telemetry t;
    Metering m;
    m.open(t);
    for (size_t i = 0; i < 480; ++i) {
        // A half period of 24 frames puts ten whole cycles into the one interval of 480 frames, so
        // both extremes fall into a single point.
        const float x = (i / 24) % 2 ? -1.0f : 1.0f;
        m.frame(x, x, x, 0.0f, 0.0f, 48000, t);
    }
    m.close(48000, t);
    const ScopePoint p = t.point(0);
    EXPECT_NEAR(p.input_low, -1.0098f, 1e-4f);
    EXPECT_NEAR(p.input_high, 1.0098f, 1e-4f);
    EXPECT_EQ(p.output_low, 0.0f);
    EXPECT_EQ(p.output_high, 0.0f);
}

TEST(Metering, PeaksWidenAtOnceAndNarrowSlowly) {
    Telemetry t;
    Metering m;
    window(m, t, 48000, 480, 0.5f, 0.0f);
    const float wide = t.point(0).input_high;
    window(m, t, 48000, 480, 0.1f, 0.0f);
    // The expected display value of a level of 0.1, about 0.402. The high held from 0.5 is about
    // 0.765, and one interval moves it only about 5% of the way, to about 0.747.
    const float v = 0.9f * std::pow(0.1f * engine::SCOPE_INPUT_SCALE, 0.4f);
    EXPECT_NEAR(t.point(1).input_high, wide * 0.9499516f + v * 0.05004841f, 1e-6f);
    // A low above the previous one is approached slowly too.
    EXPECT_NEAR(t.point(1).input_low, t.point(0).input_low * 0.9499516f + v * 0.05004841f, 1e-6f);
    window(m, t, 48000, 480, -0.1f, 0.0f);
    EXPECT_NEAR(t.point(2).input_low, -v, 1e-6f) << "a lower low is taken at once";
}

TEST(Metering, MetersHoldAndDecay) {
    Telemetry t;
    Metering m;
    window(m, t, 48000, 1, 1.0f, 1.0f);
    EXPECT_EQ(m.meters[0], 1.0f);
    // 0.3 s of silence: 1/e.
    for (int i = 0; i < 30; ++i) window(m, t, 48000, 480, 0.0f, 0.0f);
    // Thirty windows of 480 frames are 0.3 s, the decay's time constant, so the held 1.0 has
    // fallen to 1/e.
    EXPECT_NEAR(m.meters[0], 0.3679f, 1e-3f);
    EXPECT_NEAR(m.meters[3], 0.3679f, 1e-3f);
    // Below 0.001 (about 2.07 s) it snaps to zero.
    for (int i = 0; i < 176; ++i) window(m, t, 48000, 480, 0.0f, 0.0f);
    // After 206 silent windows, 2.06 s, the meter is at about 0.00104, just above the threshold.
    // Two more bring it to about 0.00098, which becomes exactly zero instead of decaying on
    // through ever smaller values.
    EXPECT_GT(m.meters[0], 0.0f);
    for (int i = 0; i < 2; ++i) window(m, t, 48000, 480, 0.0f, 0.0f);
    EXPECT_EQ(m.meters[0], 0.0f);
    EXPECT_EQ(t.snapshot()->meters[0], 0.0f);
}

TEST(Metering, SilenceOverSilenceCountsNoChange) {
    Telemetry t;
    Metering m;
    for (int i = 0; i < 1000; ++i) window(m, t, 48000, 480, 0.0f, 0.0f);
    // Points are still written during silence; only the change count stands still, because each
    // window leaves the same contents behind.
    EXPECT_EQ(t.points_written.load(), 1000u);
    EXPECT_EQ(t.change_counter.load(), 0u);
    window(m, t, 48000, 480, 0.25f, 0.0f);
    EXPECT_EQ(t.change_counter.load(), 1u);
}

TEST(Metering, NonFiniteSamplesMeasureAsZero) {
    Telemetry t;
    Metering m;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    m.open(t);
    m.frame(nan, nan, nan, inf, nan, 48000, t);
    m.close(48000, t);
    for (float v : m.meters) EXPECT_EQ(v, 0.0f);
}

TEST(Metering, PiecesMeasureAsFrameByFrame) {
    // Input and output with non-finite samples, signed zeros and a level that changes
    // between scope intervals, measured in pieces of these lengths (pieces that start and end
    // inside intervals, and short tails after four-frame groups) against one frame at a time.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr size_t FRAMES = 2400;
    std::vector<float> x(FRAMES), lane1(FRAMES), left(FRAMES), right(FRAMES);
    for (size_t i = 0; i < FRAMES; ++i) {
        // The integer division steps the level through 0.1, 0.4, 0.7 and 1.0 every 700 frames,
        // which does not line up with the 480-frame intervals.
        const float level = 0.1f + 0.3f * float(i / 700);
        x[i] = level * std::sin(0.05f * float(i));
        lane1[i] = -0.5f * x[i];
        left[i] = level * std::cos(0.07f * float(i));
        right[i] = i % 3 == 0 ? -0.0f : -left[i];
    }
    // The bad samples are shifted by a frame or two between lanes, so a group of frames holds
    // finite and non-finite values side by side. Frame 480 also opens the second interval.
    for (size_t i : {5u, 6u, 7u, 480u, 1333u}) x[i] = nan, lane1[i + 1] = inf, left[i + 2] = -inf, right[i] = nan;
    for (size_t i = 1500; i < 1700; ++i) x[i] = lane1[i] = left[i] = right[i] = (i % 2) ? 0.0f : -0.0f;
    const size_t pieces[] = {1, 3, 4, 7, 480, 1000};
    for (size_t piece : pieces) {
        Telemetry expected_t, actual_t;
        Metering expected, actual;
        for (size_t start = 0; start < FRAMES; start += piece) {
            // The last piece may be shorter: pieces of 1000 run as 1000, 1000 and 400.
            const size_t n = std::min(piece, FRAMES - start);
            expected.open(expected_t);
            for (size_t i = start; i < start + n; ++i)
                expected.frame(x[i], x[i], lane1[i], left[i], right[i], 48000, expected_t);
            expected.close(48000, expected_t);
            actual.open(actual_t);
            // The pointers follow the order of the arguments of frame, and both sides open and
            // close at the same places, so only the way of measuring differs.
            actual.measure({&x[start], &x[start], &lane1[start], &left[start], &right[start]}, n, 48000, actual_t);
            actual.close(48000, actual_t);
            ASSERT_EQ(actual.meters, expected.meters) << "piece " << piece << " at " << start;
        }
        ASSERT_EQ(actual_t.points_written.load(), expected_t.points_written.load()) << piece;
        for (size_t p = 0; p < expected_t.points_written.load(); ++p) {
            const ScopePoint a = actual_t.point(p), e = expected_t.point(p);
            // Comparing bytes also tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << "piece " << piece << " point " << p;
        }
    }
}

TEST(Metering, ScopeScaleForTheReferenceVoicingAtZeroDecibels) {
    EXPECT_NEAR(engine::initial_scope_scale(), 1.1220186f, 1e-6f);
    const float reference = engine::reference_correction();
    // Equal corrections cancel out, leaving the initial scale. At -20 dB the scale is ten times
    // larger, so it makes up for the lower level.
    EXPECT_NEAR(engine::scope_scale(0.0f, reference, reference), 1.1220186f, 1e-5f);
    EXPECT_NEAR(engine::scope_scale(-20.0f, reference, reference), 11.220186f, 1e-4f);
}

TEST(Telemetry, ReadersSeeWholeWindowsWhileTheAudioThreadWrites) {
    // The writer keeps every meter and every point of a window equal to one counter value,
    // so a torn copy would show two different values.
    Telemetry t;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Floats hold whole numbers exactly up to 2^24, so neither the counter nor its comparison
        // with the point total loses anything to rounding.
        for (uint32_t k = 1; k <= 20000; ++k) {
            const float v = static_cast<float>(k);
            t.open_window();
            t.write_meters({v, v, v, v});
            for (int i = 0; i < 4; ++i) t.write_point({v, v, v, v});
            t.close_window();
        }
        done = true;
    });
    size_t copies = 0;
    while (!done.load()) {
        const auto s = t.snapshot();
        // A failed copy is allowed here, because the writer may have been inside a window at each
        // attempt; only a copy that mixes windows is an error.
        if (!s) continue;
        ++copies;
        const float v = s->meters[0];
        for (float m : s->meters) ASSERT_EQ(m, v);
        if (s->points_written > 0) {
            ASSERT_EQ(s->points.back().input_low, v);
        }
        // Four points per window tie the total to the meter value: window 5 must show 20 points.
        // Before the first window both are zero.
        ASSERT_EQ(s->points_written, 4 * static_cast<uint64_t>(v));
    }
    // Joining first guarantees that no window is open when the last copy is taken.
    writer.join();
    // On a loaded machine the writer can finish before any copy taken during the writes
    // succeeds; once it is quiet, a copy always succeeds and holds the last window whole.
    const auto last = t.snapshot();
    ASSERT_TRUE(last.has_value()) << "copies taken while writing: " << copies;
    for (float m : last->meters) EXPECT_EQ(m, 20000.0f);
    EXPECT_EQ(last->points_written, 4u * 20000u);
    EXPECT_EQ(t.change_counter.load(), 20000u);
}

}  // namespace

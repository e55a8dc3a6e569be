// Click synthesis: where ticks land at 44.1 and 48 kHz for any block size, what they sound
// like, how tempo, beats and run-state changes act while running, and the beat indicator.
#include "metronome/clicker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using metronome::Clicker;
using metronome::Metronome;

struct Grid {
    double rate;
    uint32_t tempo;
    uint32_t beats;
    uint32_t subdivision;
};

// Renders `frames` samples into a mono buffer in blocks whose sizes come from `block`.
template <typename BlockSize>
std::vector<float> render(Clicker& clicker, Metronome& m, size_t frames, BlockSize block) {
    std::vector<float> out(frames, 0.0f);
    float* channels[] = {out.data()};
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min(frames - at, size_t(block()));
        clicker.render(m, channels, at, n);
        at += n;
    }
    return out;
}

// Frames where a click starts: non-zero after silence (valid while clicks do not overlap).
std::vector<size_t> onsets(const std::vector<float>& x) {
    std::vector<size_t> out;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f && (i == 0 || x[i - 1] == 0.0f)) out.push_back(i);
    return out;
}

std::shared_ptr<Metronome> running(uint32_t tempo, uint32_t beats, uint32_t subdivision) {
    auto m = Metronome::create();
    m->tempo = tempo;
    m->beats = beats;
    m->subdivision = subdivision;
    metronome::start(*m);
    return m;
}

double magnitude_at(const std::vector<float>& x, size_t from, size_t n, double f, double rate) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += double(x[from + i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / rate);
    return std::abs(sum);
}

TEST(Clicker, TicksLandOnTheRoundedGridForAnyBlockSize) {
    // Periods longer than one 80 ms click, so every onset is visible in the output.
    constexpr Grid runs[] = {
        {48000, 120, 4, 0},  // 24000 samples
        {44100, 120, 4, 0},  // 22050
        {48000, 90, 4, 2},   // triplets: 10666.67, rounded per tick from the origin
        {44100, 90, 3, 2},   // 9800
        {44100, 100, 4, 3},  // sixteenths: 6615
        {48000, 77, 5, 1},   // eighths: 18701.3
    };
    std::mt19937 random(7);
    for (const auto& run : runs) {
        const double period = run.rate * 60.0 / (run.tempo * (run.subdivision + 1));
        for (int blocks : {1, 64, 4096, 0}) {  // 0: random sizes 1..3000
            auto m = running(run.tempo, run.beats, run.subdivision);
            Clicker clicker(run.rate);
            std::uniform_int_distribution<int> size(1, 3000);
            const auto out = render(clicker, *m, size_t(run.rate * 3), [&] { return blocks ? blocks : size(random); });
            const auto found = onsets(out);
            ASSERT_GE(found.size(), 5u) << run.rate << " " << run.tempo;
            for (size_t k = 0; k < found.size(); ++k)
                ASSERT_EQ(found[k], size_t(std::round(double(k) * period)))
                    << run.rate << " Hz, " << run.tempo << " BPM, tick " << k << ", blocks " << blocks;
        }
    }
}

TEST(Clicker, OutputDoesNotDependOnBlockSizes) {
    // Fast sixteenths overlap (up to four voices); the sum must still be block-independent.
    for (double rate : {44100.0, 48000.0}) {
        auto a = running(300, 7, 3);
        auto b = running(300, 7, 3);
        Clicker one(rate), many(rate);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> size(1, 700);
        const auto whole = render(one, *a, 60000, [] { return 60000; });
        const auto pieces = render(many, *b, 60000, [&] { return size(random); });
        ASSERT_EQ(whole, pieces) << rate;
    }
}

TEST(Clicker, AccentIsHigherBeatsEqualSubdivisionsHalf) {
    const double rate = 48000;
    auto m = running(120, 4, 1);  // eighths: ticks every 12000 samples
    Clicker clicker(rate);
    const auto out = render(clicker, *m, 96000 + 3840, [] { return 512; });
    const size_t n = 3840;  // one click
    // Accent (tick 0) rings at 1667 Hz; the beat at tick 2 at 1250 Hz.
    EXPECT_GT(magnitude_at(out, 0, n, 1667, rate), 3 * magnitude_at(out, 0, n, 1250, rate));
    EXPECT_GT(magnitude_at(out, 24000, n, 1250, rate), 3 * magnitude_at(out, 24000, n, 1667, rate));
    // Subdivision tick 1 is the beat's click at exactly half the gain; every beat is the same.
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(out[12000 + i], 0.5f * out[24000 + i]) << i;
        ASSERT_EQ(out[48000 + i], out[24000 + i]) << i;
    }
    // The bar starts again with an accent.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[96000 + i], out[i]);
}

TEST(Clicker, VolumeSetsTheVoiceGain) {
    constexpr struct {
        int32_t volume;
        float gain;
    } cases[] = {{0, 0.26f}, {-12, 0.26f * 0.25118864f}, {-36, 0.26f * 0.015848932f}, {-80, 0.26f * 0.015848932f}, {20, 0.26f}};
    for (const auto& c : cases) {
        auto m = running(120, 4, 0);
        m->volume_db = c.volume;
        Clicker clicker(48000);
        render(clicker, *m, 10, [] { return 10; });
        EXPECT_NEAR(clicker.voices()[0].gain, c.gain, 1e-7f) << c.volume;
    }
}

TEST(Clicker, ClickStaysInsideItsLengthAndIsBounded) {
    auto m = running(30, 1, 0);  // one tick every 2 s
    m->volume_db = 0;
    Clicker clicker(48000);
    const auto out = render(clicker, *m, 48000, [] { return 256; });
    float peak = 0.0f;
    for (float x : out) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 1.0f);
    EXPECT_NE(out[3839], 0.0f);
    for (size_t i = 3840; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(Clicker, IndicatorShowsTheBeatAndItsLitWindow) {
    // 48 kHz, 120 BPM, 4 beats: a beat every 24000 samples, lit for 4800.
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(1000);
    float* channels[] = {out.data()};
    for (uint64_t done = 0; done < 200000; done += 1000) {
        clicker.render(*m, channels, 0, 1000);
        const uint64_t now = done + 1000;  // samples rendered so far
        const uint64_t last = (now - 1) / 24000;
        const uint32_t beat = uint32_t(last % 4) + 1;
        const bool lit = now - last * 24000 < 4800;
        ASSERT_EQ(m->beat_indicator.load(), beat + (lit ? 65536u : 0u)) << now;
    }
}

TEST(Clicker, TripletIndicatorCountsBeatsNotTicks) {
    auto m = running(90, 4, 2);  // 3 ticks per beat at 10666.67 samples
    Clicker clicker(48000);
    std::vector<float> out(48000);
    float* channels[] = {out.data()};
    clicker.render(*m, channels, 0, 40000);  // ticks 0..3: beat 2 began at tick 3 (32000)
    EXPECT_EQ(m->beat_indicator.load(), 2u);  // 8000 samples after the beat: beyond the 4800 window
    clicker.render(*m, channels, 0, 2000);    // tick 4 at 42667 is a subdivision
    EXPECT_EQ(m->beat_indicator.load(), 2u);
    clicker.render(*m, channels, 0, 22100);  // tick 6 at 64000 starts beat 3
    EXPECT_EQ(m->beat_indicator.load(), 3u + 65536u);
}

TEST(Clicker, TempoChangeContinuesOnePeriodAfterTheLastTick) {
    auto m = running(120, 4, 0);  // 24000
    Clicker clicker(48000);
    std::vector<float> out(150000, 0.0f);
    float* channels[] = {out.data()};
    clicker.render(*m, channels, 0, 30000);  // ticks at 0 and 24000
    m->tempo = 60;                           // 48000: next at 72000
    clicker.render(*m, channels, 30000, 50000);
    m->tempo = 240;  // 12000: last tick 72000, next at 84000
    clicker.render(*m, channels, 80000, 30000);
    m->tempo = 300;  // 9600, continuing from the last tick at 108000
    clicker.render(*m, channels, 110000, 40000);
    EXPECT_EQ(onsets(out), (std::vector<size_t>{0, 24000, 72000, 84000, 96000, 108000, 117600, 127200, 136800, 146400}));
}

TEST(Clicker, FewerBeatsWrapTheBarPosition) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(24000);
    float* channels[] = {out.data()};
    for (int i = 0; i < 3; ++i) clicker.render(*m, channels, 0, 24000);  // ticks 0, 1, 2 played; index 3 next
    EXPECT_EQ(m->beat_indicator.load() & 0xFFFF, 3u);
    m->beats = 2;  // index 3 mod 2 = 1: the next tick is beat 2, then the accent
    clicker.render(*m, channels, 0, 24000);
    EXPECT_EQ(m->beat_indicator.load() & 0xFFFF, 2u);
    clicker.render(*m, channels, 0, 24000);
    EXPECT_EQ(m->beat_indicator.load() & 0xFFFF, 1u);
}

TEST(Clicker, StopEndsTicksAndLetsTheClickRingOut) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(10000, 0.0f);
    float* channels[] = {out.data()};
    clicker.render(*m, channels, 0, 1000);
    metronome::stop(*m);
    clicker.render(*m, channels, 1000, 9000);
    EXPECT_EQ(m->beat_indicator.load(), 0u);
    EXPECT_NE(out[3839], 0.0f);  // the click finishes
    for (size_t i = 3840; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
    // A restart begins a new bar at the first frame of the next block.
    metronome::start(*m);
    std::fill(out.begin(), out.end(), 0.0f);
    clicker.render(*m, channels, 0, 100);
    EXPECT_NE(out[0], 0.0f);
    EXPECT_EQ(m->beat_indicator.load(), 1u + 65536u);
}

TEST(Clicker, NewGenerationRestartsTheGridWithoutAStop) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(60000, 0.0f);
    float* channels[] = {out.data()};
    clicker.render(*m, channels, 0, 30000);
    m->start_generation.fetch_add(1);  // stopped and started between two blocks
    clicker.render(*m, channels, 30000, 30000);
    EXPECT_EQ(onsets(out), (std::vector<size_t>{0, 24000, 30000, 54000}));
}

TEST(Clicker, EmptyBlocksAndNoChannelsChangeNothing) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(100, 0.0f);
    float* channels[] = {out.data()};
    m->beat_indicator = 12345;
    clicker.render(*m, channels, 0, 0);
    clicker.render(*m, std::span<float* const>{}, 0, 100);
    EXPECT_EQ(m->beat_indicator.load(), 12345u);
    // The grid did not move: the first tick still falls on the first rendered frame.
    clicker.render(*m, channels, 0, 100);
    EXPECT_NE(out[0], 0.0f);
}

TEST(Clicker, StoppedWithNothingSoundingLeavesOutputAlone) {
    auto m = Metronome::create();
    Clicker clicker(48000);
    std::vector<float> left(256, 0.25f), right(256, -0.5f);
    float* channels[] = {left.data(), right.data()};
    m->beat_indicator = 7;
    clicker.render(*m, channels, 0, 256);
    EXPECT_EQ(m->beat_indicator.load(), 0u);
    for (size_t i = 0; i < 256; ++i) ASSERT_TRUE(left[i] == 0.25f && right[i] == -0.5f);
}

TEST(Clicker, ClickIsAddedToEveryChannelAtTheOffset) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> left(600, 0.0f), right(600, 1.0f);
    float* channels[] = {left.data(), right.data()};
    clicker.render(*m, channels, 100, 500);
    EXPECT_EQ(left[99], 0.0f);
    EXPECT_NE(left[100], 0.0f);
    for (size_t i = 0; i < 600; ++i) ASSERT_EQ(right[i], 1.0f + left[i]);
}

TEST(Clicker, ResetSilencesVoicesAndStartsANewBar) {
    auto m = running(120, 4, 0);
    Clicker clicker(48000);
    std::vector<float> out(30000, 0.0f);
    float* channels[] = {out.data()};
    clicker.render(*m, channels, 0, 25000);
    clicker.reset(44100);
    EXPECT_EQ(clicker.rate(), 44100.0);
    for (const auto& v : clicker.voices()) EXPECT_EQ(v.active, 0u);
    std::fill(out.begin(), out.end(), 0.0f);
    clicker.render(*m, channels, 0, 30000);
    EXPECT_EQ(onsets(out), (std::vector<size_t>{0, 22050}));
}

TEST(Clicker, OutOfRangeSettingsAreHeldToTheirRanges) {
    constexpr struct {
        uint32_t tempo, beats, subdivision;
        double period;
    } cases[] = {{0, 0, 9, 48000.0 * 60 / (30 * 4)}, {100000, 4, 0, 48000.0 * 60 / 300}, {120, 99, 0, 24000}};
    for (const auto& c : cases) {
        auto m = running(c.tempo, c.beats, c.subdivision);
        Clicker clicker(48000);
        const auto out = render(clicker, *m, 60000, [] { return 4096; });
        const auto found = onsets(out);
        ASSERT_GE(found.size(), 2u);
        EXPECT_EQ(found[1], size_t(std::round(c.period))) << c.tempo;
    }
}

}  // namespace

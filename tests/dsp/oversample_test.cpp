// Oversampling: the kernel's telling taps, impulse and DC behaviour of a fresh stage, seamless
// block joins, the round-trip delay of each factor, and measured image and alias rejection.
#include "dsp/oversample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace {

using dsp::oversample::Oversampler;
using dsp::oversample::Stage;

std::vector<float> sine(size_t n, double freq, double rate, double amplitude = 1.0) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = float(amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate));
    return out;
}

// Complex amplitude of the component at freq over x[start, start + count); the window must
// hold a whole number of cycles of every component that matters.
std::complex<double> component(const std::vector<float>& x, double freq, double rate, size_t start,
                               size_t count) {
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 2.0 * M_PI * freq * double(start + i) / rate;
        acc += double(x[start + i]) * std::complex<double>(std::cos(w), -std::sin(w));
    }
    return acc * (2.0 / double(count));
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(Halfband, TellingTaps) {
    const std::vector<float> h = dsp::oversample::halfband(31);
    ASSERT_EQ(h.size(), 16u);
    struct Case { size_t index; float value; };  // index i holds h(2i + 1)
    constexpr Case cases[] = {{0, 0.3169075f}, {1, -0.1019617f}, {2, 0.0569714f}, {15, -0.0000093893f}};
    for (const auto& c : cases) EXPECT_NEAR(h[c.index], c.value, 2e-7f) << "h(" << 2 * c.index + 1 << ")";
}

TEST(Oversampler, ImpulseIntoAFreshStageShowsTheCentreAndTheOddTaps) {
    Oversampler os(1, 64);
    std::vector<float> src(32, 0.0f), dst(64, 0.0f);
    src[0] = 1.0f;
    os.up(src, dst);
    EXPECT_EQ(dst[32], 1.0f);
    const Stage reference;
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(dst[2 * i + 1], 2.0f * reference.taps()[i]) << i;
    for (size_t i = 0; i < 32; ++i)
        if (2 * i != 32) {
            EXPECT_EQ(dst[2 * i], 0.0f) << 2 * i;
        }
}

TEST(Oversampler, ConstantSettlesToTwiceTheOddTapSum) {
    Oversampler os(1, 256);
    std::vector<float> ones(256, 1.0f), up(512), down(256);
    os.up(ones, up);
    EXPECT_FLOAT_EQ(up[510], 1.0f);
    EXPECT_NEAR(up[511], 1.000004f, 1e-6f);
    os.down(up, down);
    EXPECT_NEAR(down[255], 1.000004f, 1e-6f);
}

TEST(Oversampler, WithoutStagesBothDirectionsCopy) {
    Oversampler os(0, 16);
    const std::vector<float> src = {0.5f, -1.0f, 3.0f, 1e-30f, -7.0f};
    std::vector<float> up(5), down(5);
    os.up(src, up);
    os.down(up, down);
    EXPECT_EQ(up, src);
    EXPECT_EQ(down, src);
}

TEST(Oversampler, BlocksOfDifferentLengthsJoinWithoutASeam) {
    for (size_t stages : {1u, 2u}) {
        const size_t f = size_t(1) << stages, total = 600;
        const std::vector<float> input = sine(total, 1234.5, 48000.0, 0.8);
        Oversampler whole(stages, total), pieces(stages, 100);
        std::vector<float> up_whole(total * f), out_whole(total);
        whole.up(input, up_whole);
        whole.down(up_whole, out_whole);

        std::vector<float> out_pieces(total), up(100 * f);
        const size_t lengths[] = {1, 7, 100, 64, 33, 99, 100, 96, 50, 50};
        size_t at = 0;
        for (size_t n : lengths) {
            pieces.up(std::span(input).subspan(at, n), std::span(up).first(n * f));
            pieces.down(std::span(up).first(n * f), std::span(out_pieces).subspan(at, n));
            at += n;
        }
        ASSERT_EQ(at, total);
        EXPECT_EQ(out_pieces, out_whole) << stages << " stages";
    }
}

TEST(Oversampler, ClearReturnsToTheFreshState) {
    Oversampler used(2, 64), fresh(2, 64);
    std::vector<float> noise = sine(64, 3000.0, 48000.0), up(256), out_used(64), out_fresh(64);
    used.up(noise, up);
    used.down(up, out_used);
    used.reset();
    const std::vector<float> probe = sine(64, 500.0, 48000.0);
    used.up(probe, up);
    used.down(up, out_used);
    fresh.up(probe, up);
    fresh.down(up, out_fresh);
    EXPECT_EQ(out_used, out_fresh);
}

// The round trip is linear phase: a low sine comes back delayed by 31.5 host samples at 2x and
// 47.25 at 4x (the engine reports 32 and 48).
TEST(Oversampler, RoundTripDelay) {
    struct Case { size_t stages; double delay; };
    constexpr Case cases[] = {{1, 31.5}, {2, 47.25}};
    const double rate = 48000.0, freq = 1000.0;
    for (const auto& c : cases) {
        const size_t n = 9600, f = size_t(1) << c.stages;
        const std::vector<float> in = sine(n, freq, rate, 0.5);
        Oversampler os(c.stages, n);
        std::vector<float> up(n * f), out(n);
        os.up(in, up);
        os.down(up, out);
        const auto a = component(in, freq, rate, 4800, 4800);
        const auto b = component(out, freq, rate, 4800, 4800);
        double phase = std::arg(a) - std::arg(b);
        while (phase < 0.0) phase += 2.0 * M_PI;
        EXPECT_NEAR(phase / (2.0 * M_PI * freq) * rate, c.delay, 0.01) << f << "x";
        EXPECT_NEAR(std::abs(b) / std::abs(a), 1.0, 1e-3) << f << "x passband gain";
    }
}

// Raising: a 15 kHz sine at 48 kHz must not leave images above the host band. Lowering: tones
// above the host Nyquist must not fold back into the audio band. 90 dB is what a beta-9 Kaiser
// half-band achieves well inside its stop band; anything less means a broken kernel or a
// misaligned polyphase branch.
TEST(Oversampler, ImageAndAliasRejection) {
    constexpr double required_db = -90.0;
    const double host = 48000.0;
    struct Up { size_t stages; double images[3]; };
    // Zero stuffing mirrors the tone about each lower rate: 48 - 15 = 33 kHz, and at 4x also
    // 96 - 15 = 81 kHz and 96 - 33 = 63 kHz.
    constexpr Up ups[] = {{1, {33000.0, 33000.0, 33000.0}}, {2, {33000.0, 63000.0, 81000.0}}};
    for (const auto& c : ups) {
        const size_t f = size_t(1) << c.stages, n = 4800;
        const double rate = host * double(f);
        Oversampler os(c.stages, n);
        const std::vector<float> in = sine(n, 15000.0, host);
        std::vector<float> up(n * f);
        os.up(in, up);
        const size_t start = 200 * f, count = 4000 * f;  // whole cycles of every tone below
        const double tone = std::abs(component(up, 15000.0, rate, start, count));
        EXPECT_NEAR(tone, 1.0, 1e-3);
        for (double image : c.images) {
            const double level = db(std::abs(component(up, image, rate, start, count)) / tone);
            EXPECT_LT(level, required_db) << f << "x image at " << image << " Hz: " << level << " dB";
        }
    }
    struct Down { size_t stages; double tone; double alias; };
    constexpr Down downs[] = {{1, 40000.0, 8000.0}, {1, 30000.0, 18000.0},
                              {2, 35000.0, 13000.0}, {2, 70000.0, 22000.0}};
    for (const auto& c : downs) {
        const size_t f = size_t(1) << c.stages, n = 4800;
        Oversampler os(c.stages, n);
        const std::vector<float> in = sine(n * f, c.tone, host * double(f));
        std::vector<float> out(n);
        os.down(in, out);
        const double level = db(std::abs(component(out, c.alias, host, 400, 4000)));
        EXPECT_LT(level, required_db) << f << "x: " << c.tone << " Hz folds to " << c.alias << " Hz at " << level << " dB";
    }
}

}  // namespace

// Loudness measurement: calibration points of the K-weighted integrated loudness and the
// figures of silent, identical and short signals.
#include "levels/measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "commands/number_text.hpp"

namespace {

std::vector<float> sine(double amplitude, double frequency, double seconds, double rate = 48000.0) {
    std::vector<float> x(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return x;
}

// The K-weighting lifts 1 kHz by about 0.65 dB, which the -0.691 offset takes back: a full-scale
// sine in both channels reads 0 LUFS within 0.05 LU, and the scale is exact in decibels.
TEST(Measure, FullScaleSineInBothChannelsIsZeroLufs) {
    struct Case { double amplitude; double lufs; };
    constexpr Case cases[] = {{1.0, 0.0}, {0.1, -20.0}};
    const double full = levels::measure(sine(1.0, 1000.0, 5.0), sine(1.0, 1000.0, 5.0), 48000.0)->integrated;
    for (const auto& c : cases) {
        const auto x = sine(c.amplitude, 1000.0, 5.0);
        const auto m = levels::measure(x, x, 48000.0);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->integrated, c.lufs, 0.05);
        EXPECT_NEAR(m->integrated - full, c.lufs, 1e-6);
        EXPECT_NEAR(m->strike, m->integrated, 0.01);  // a steady tone strikes at its own level
        EXPECT_EQ(commands::fixed(m->lean, 2, commands::Sign::Always), "+0.00");
        EXPECT_EQ(commands::fixed(m->correlation, 3), "1.000");
        EXPECT_EQ(m->side_mid, -std::numeric_limits<double>::infinity());
    }
}

TEST(Measure, SilenceHasNoLoudness) {
    const std::vector<float> x(48000, 0.0f);
    const auto m = levels::measure(x, x, 48000.0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->integrated, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(m->strike, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(m->lean));
    EXPECT_EQ(m->correlation, 0.0);
    EXPECT_TRUE(std::isnan(m->side_mid));
}

TEST(Measure, LeanAndCorrelationOfDifferentChannels) {
    const auto left = sine(0.5, 1000.0, 2.0);
    auto right = left;
    for (float& v : right) v *= -0.5f;  // 6 dB lower, opposite phase
    const auto m = levels::measure(left, right, 48000.0);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->lean, 20.0 * std::log10(0.5), 1e-6);
    EXPECT_NEAR(m->correlation, -1.0, 1e-9);
    EXPECT_NEAR(m->side_mid, 10.0 * std::log10(1.5 * 1.5 / (0.5 * 0.5)), 1e-6);
}

// Twenty blocks of rising level (hop 0.1 s, block 0.4 s): the strike is the 19th smallest
// block, not the loudest; one block is its own strike.
TEST(Measure, StrikeIsTheNinetyFifthPercentileBlock) {
    const double rate = 8000.0;  // blocks of 3200, hop 800
    const size_t blocks = 20, n = 3200 + 19 * 800;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(std::pow(10.0, double(i / 800) / 10.0) * 0.01 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
    const auto m = levels::measure(x, x, rate);
    ASSERT_TRUE(m);
    // Block k covers hops k..k+3, so the sorted levels are those of the blocks in order.
    std::vector<float> block19(x.begin() + 18 * 800, x.begin() + 18 * 800 + 3200);
    std::vector<float> block20(x.begin() + 19 * 800, x.end());
    (void)blocks;
    EXPECT_NEAR(m->strike, levels::measure(block19, block19, rate)->strike, 0.3);
    EXPECT_LT(m->strike, levels::measure(block20, block20, rate)->strike - 0.5);
    const auto one = levels::measure(block20, block20, rate);
    EXPECT_EQ(one->strike, one->integrated);
}

TEST(Measure, NoResultWhenABlockHoldsNoSample) {
    const std::vector<float> x(100, 0.1f);
    EXPECT_FALSE(levels::measure(x, x, 2.0));  // 0 samples per block
    EXPECT_FALSE(levels::measure(x, x, 5.0));  // 2 samples per block, hop 0
    EXPECT_TRUE(levels::measure(x, x, 10.0));
}

}  // namespace

/*
 * Checks sample rate conversion through its lengths, levels and frequency content, then the
 * kernels behind it. Raising is compared with entries of the shared raising_kernel, while lowering
 * is compared bit for bit with lower_in_place, a direct and slower evaluation of the same windowed
 * sinc. The last two tests measure how minimum phase moves a kernel's energy towards its start
 * without changing its magnitude response.
 */
#include "dsp/resample.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <numeric>
#include <vector>

using namespace dsp::resample;

TEST(Resample, OutputLengths) {
    struct Case { size_t len; float from; float to; size_t expected; };
    // The length is the input length times to / from, rounded to nearest with halves going up:
    // 2048 * 0.459375 = 940.8 gives 941, 4095 / 2 = 2047.5 gives 2048, and 3 / 6 = 0.5 gives 1. A
    // single sample can round to no output, as 0.459 does.
    const Case cases[] = {
        {2048, 96000.0f, 48000.0f, 1024}, {2048, 96000.0f, 44100.0f, 941},  {1024, 48000.0f, 96000.0f, 2048},
        {4095, 96000.0f, 48000.0f, 2048}, {1024, 48000.0f, 96000.0f, 2048}, {96000, 48000.0f, 44100.0f, 88200},
        {3, 48000.0f, 8000.0f, 1},        {1, 96000.0f, 44100.0f, 0},       {0, 48000.0f, 96000.0f, 0},
    };
    for (const auto& c : cases) {
        std::vector<float> x(c.len, 0.5f);
        EXPECT_EQ(resample(x, c.from, c.to).size(), c.expected) << c.len << " " << c.from << " -> " << c.to;
    }
}

TEST(Resample, NearlyEqualRatesCopy) {
    std::vector<float> x(100);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3f * float(i));
    EXPECT_EQ(resample(x, 44100.0f, 44100.0005f), x);
}

TEST(Resample, ConstantLevelIsKept) {
    struct Case { float from; float to; };
    const Case cases[] = {{96000, 48000}, {96000, 44100}, {48000, 96000}, {44100, 192000}, {48000, 44100}};
    for (const auto& c : cases) {
        // The checked middle half starts about 1000 input samples in. The lowering kernel reaches
        // about 73 input samples each way for 96000 to 44100, so the missing input beyond the ends
        // has no effect there.
        std::vector<float> x(4000, 0.75f);
        const auto y = resample(x, c.from, c.to);
        // Far from both ends the constant stays about the same.
        for (size_t i = y.size() / 4; i < 3 * y.size() / 4; ++i) ASSERT_NEAR(y[i], 0.75f, 0.002f) << c.from << " -> " << c.to << " at " << i;
    }
}

TEST(Resample, RaisingIsCausalFromTheFirstInput) {
    const auto& k = raising_kernel();
    std::vector<float> x(1024, 0.0f);
    // Two unequal inputs of opposite sign make a swapped or shifted kernel position change output
    // 0.
    x[0] = 1.0f;
    x[1] = -0.5f;
    const auto y = resample(x, 48000.0f, 96000.0f);
    ASSERT_EQ(y.size(), 2048u);
    // Output 0 sits at t = 1: input 0 at kernel position 64, input 1 at position 0.
    EXPECT_FLOAT_EQ(y[0], float(k[64] - 0.5 * k[0]));
    // A sine well below the cutoff survives raising with its level.
    std::vector<float> sine(4800);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0);
    const auto up = resample(sine, 48000.0f, 96000.0f);
    float top = 0.0f;
    // Skips the start and end, where the kernel meets missing input. At 96 kHz the sine has 96
    // samples per period, so some sample falls close enough to a peak for the 0.01 tolerance.
    for (size_t i = 2000; i < 8000; ++i) top = std::max(top, std::fabs(up[i]));
    EXPECT_NEAR(top, 1.0f, 0.01f);
}

TEST(Resample, LoweringRemovesWhatNoLongerFits) {
    // 30 kHz at 96 kHz cannot exist at 48 kHz: it is filtered away, 5 kHz passes.
    struct Case { double frequency; float lo; float hi; };
    // Without the filter, 30 kHz would fold to 48 - 30 = 18 kHz at full level, so the peak would
    // be near 1 instead of under 0.01.
    const Case cases[] = {{5000.0, 0.98f, 1.02f}, {30000.0, 0.0f, 0.01f}};
    for (const auto& c : cases) {
        std::vector<float> x(9600);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2.0 * M_PI * c.frequency * double(i) / 96000.0);
        const auto y = resample(x, 96000.0f, 48000.0f);
        float top = 0.0f;
        for (size_t i = 1000; i < 3800; ++i) top = std::max(top, std::fabs(y[i]));
        EXPECT_GE(top, c.lo) << c.frequency;
        EXPECT_LE(top, c.hi) << c.frequency;
    }
}

// The windowed sinc evaluated in place at every tap, as lowering did before it kept one
// kernel per position fraction; the shared kernels must give the very same bits.
std::vector<float> lower_in_place(const std::vector<float>& x, double ratio, size_t n) {
    std::vector<float> out(n);
    // The cutoff c follows the lower rate with a 5% margin, and w is the half width in input
    // samples, 32 zero crossings of the sinc. Halving gives c = 0.475 and w = 67.4.
    const double c = 0.95 * ratio, w = 32.0 / c, last = double(x.size()) - 1.0;
    // The window is 1 at d = 0 and falls to 0.42 - 0.5 + 0.08 = 0 at |d| = w.
    auto blackman = [&](double d) { return 0.42 + 0.5 * std::cos(M_PI * d / w) + 0.08 * std::cos(2.0 * M_PI * d / w); };
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / ratio;
        double sum = 0.0;
        // Clamping to the input treats samples outside it as zero. The sum is not rescaled, so
        // levels drop near the ends.
        for (double jd = std::max(0.0, std::ceil(t - w)); jd <= std::min(last, std::floor(t + w)); jd += 1.0) {
            const double d = jd - t;
            if (std::fabs(d) >= w) continue;
            // At d = 0 the quotient would be 0 / 0; its limit is c.
            const double s = std::fabs(d) < 1e-9 ? c : std::sin(M_PI * c * d) / (M_PI * d);
            // Terms are added in double in rising input order and rounded to float once at the
            // end; another order could change the last bits.
            sum += double(x[size_t(jd)]) * s * blackman(d);
        }
        out[i] = float(sum);
    }
    return out;
}

TEST(Resample, LoweringMatchesTheKernelEvaluatedInPlace) {
    // Halving (one fraction), the usual rate pairs (fractions repeating), a near-1 ratio with
    // more fractions than the kernel store keeps, and a short input at a steep ratio.
    struct Case { float source, target; size_t length; };
    // At 192000 to 8000 the half width is about 808 input samples, more than the whole input of
    // 500, so both ends clamp at once.
    const Case cases[] = {{96000.0f, 48000.0f, 4095},  {96000.0f, 44100.0f, 4095}, {48000.0f, 44100.0f, 3000},
                          {44100.0f, 44099.0f, 20000}, {192000.0f, 8000.0f, 500},  {96000.0f, 32000.0f, 1}};
    for (const auto& c : cases) {
        std::vector<float> x(c.length);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * float(i)) * std::exp(-0.001f * float(i));
        const auto y = resample(x, c.source, c.target);
        const auto expected = lower_in_place(x, double(c.target) / double(c.source), y.size());
        ASSERT_EQ(y.size(), expected.size()) << c.source << " -> " << c.target;
        // Comparing bit patterns also tells 0.0f from -0.0f, which compare equal as floats.
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(y[i]), std::bit_cast<uint32_t>(expected[i]))
                << c.source << " -> " << c.target << " at " << i;
    }
}

TEST(RaisingKernel, SizeSumAndMinimumPhase) {
    const auto& k = raising_kernel();
    ASSERT_EQ(k.size(), 4313u);
    // Raising reads entries 64 apart, so a total of 64 leaves about 1 for each such set, which
    // keeps a constant at its level.
    EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 64.0, 1e-9);
    double total = 0.0, early = 0.0;
    for (size_t i = 0; i < k.size(); ++i) total += k[i] * k[i], early += i < 4313 / 4 ? k[i] * k[i] : 0.0;
    EXPECT_GT(early / total, 0.95) << "energy moves to the start";
    // Equal addresses show that the kernel is kept and not rebuilt on each call.
    EXPECT_EQ(&k, &raising_kernel());
}

TEST(MinimumPhase, KeepsMagnitudeAndMovesEnergyForward) {
    // A symmetric windowed sinc: linear phase, its energy in the middle.
    std::vector<double> kernel(129);
    for (size_t i = 0; i < kernel.size(); ++i) {
        // Tap 64 is the centre. Dividing by 65 in the window puts its zero one step past the end
        // taps.
        const double d = double(i) - 64.0;
        const double s = d == 0.0 ? 0.4 : std::sin(0.4 * M_PI * d) / (M_PI * d);
        kernel[i] = s * (0.42 + 0.5 * std::cos(M_PI * d / 65.0) + 0.08 * std::cos(2.0 * M_PI * d / 65.0));
    }
    const auto minimum = minimum_phase(kernel);
    ASSERT_EQ(minimum.size(), kernel.size());
    auto magnitude = [](const std::vector<double>& h, double f) {
        std::complex<double> sum;
        for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * double(n));
        return std::abs(sum);
    };
    // All four frequencies, in cycles per sample, lie below the sinc's cutoff of 0.2.
    for (double f : {0.0, 0.05, 0.1, 0.15}) EXPECT_NEAR(magnitude(minimum, f), magnitude(kernel, f), 0.01) << f;
    // Mean tap index weighted by energy: 64 for the symmetric kernel, smaller the earlier the
    // energy comes.
    auto centroid = [](const std::vector<double>& h) {
        double e = 0.0, m = 0.0;
        for (size_t n = 0; n < h.size(); ++n) e += h[n] * h[n], m += double(n) * h[n] * h[n];
        return m / e;
    };
    EXPECT_NEAR(centroid(kernel), 64.0, 1e-6);
    EXPECT_LT(centroid(minimum), 16.0);
}

// Real FFT: agreement with a direct DFT, exact round trips, and the scaling convention.
#include "dsp/fft.hpp"
#include "dsp/wider_vectors.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Fixes the amplitude at 1, so tests name just the sample type, length and seed.
template <typename T>
std::vector<T> noise(size_t n, uint32_t seed) { return test_support::noise<T>(n, T(1), seed); }

std::vector<std::complex<double>> direct_dft(const std::vector<double>& x) {
    const size_t n = x.size();
    // Real input gives a spectrum with conjugate symmetry, so bins 0 to n / 2 hold all of it.
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (size_t t = 0; t < n; ++t) {
            // Reducing k * t modulo n in integers keeps the angle within one turn, so large
            // products cost no accuracy. For n = 512, k = 256 and t = 511, the remainder is 256
            // and the angle is exactly half a turn.
            const double a = -2.0 * std::numbers::pi * double(k * t % n) / double(n);
            sum += x[t] * std::complex<double>(std::cos(a), std::sin(a));
        }
        out[k] = sum;
    }
    return out;
}

TEST(RealFft, MatchesADirectTransform) {
    for (size_t n : {2u, 4u, 8u, 64u, 512u}) {
        const auto x = noise<double>(n, 7);
        dsp::fft::RealFft<double> plan(n);
        std::vector<std::complex<double>> bins(plan.bins());
        plan.forward(x.data(), bins.data());
        const auto expect = direct_dft(x);
        for (size_t k = 0; k < bins.size(); ++k) {
            // The bins are unscaled sums of n terms, so the allowed error grows with n.
            EXPECT_NEAR(bins[k].real(), expect[k].real(), 1e-9 * double(n)) << n << " bin " << k;
            EXPECT_NEAR(bins[k].imag(), expect[k].imag(), 1e-9 * double(n)) << n << " bin " << k;
        }
    }
}

template <typename T>
double round_trip_error(size_t n) {
    const auto x = noise<T>(n, 99);
    dsp::fft::RealFft<T> plan(n);
    std::vector<std::complex<T>> bins(plan.bins());
    std::vector<T> back(n);
    plan.forward(x.data(), bins.data());
    // Nothing is rescaled between the two calls, so the inverse itself must divide by n: the
    // forward transform is a plain sum.
    plan.inverse(bins.data(), back.data());
    double worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, double(std::fabs(back[i] - x[i])));
    return worst;
}

TEST(RealFft, InverseUndoesForward) {
    for (size_t n : {2u, 16u, 1024u, 65536u}) {
        // The limits follow the precision of each type and stay the same up to 65536 points.
        EXPECT_LT(round_trip_error<double>(n), 1e-12) << n;
        EXPECT_LT(round_trip_error<float>(n), 5e-6) << n;
    }
}

TEST(RealFft, ImpulseHasAFlatSpectrumAndDcSumsTheInput) {
    dsp::fft::RealFft<float> plan(32);
    std::vector<float> x(32, 0.0f);
    x[0] = 1.0f;
    std::vector<std::complex<float>> bins(plan.bins());
    plan.forward(x.data(), bins.data());
    for (const auto& b : bins) {
        EXPECT_NEAR(b.real(), 1.0f, 1e-6f);
        EXPECT_NEAR(b.imag(), 0.0f, 1e-6f);
    }
    std::vector<float> ones(32, 1.0f);
    plan.forward(ones.data(), bins.data());
    // The sum of 32 ones lands in bin 0 unscaled. Bin 16 is half the sample rate, where the terms
    // alternate in sign and cancel.
    EXPECT_NEAR(bins[0].real(), 32.0f, 1e-5f);
    EXPECT_NEAR(std::abs(bins[16]), 0.0f, 1e-5f);
}

TEST(RealFftDeathTest, RefusesLengthsThatAreNotPowersOfTwo) {
    EXPECT_DEATH(dsp::fft::RealFft<float>(12), "power of two");
    // One is a power of two but is refused as well, which makes 2 the shortest length.
    EXPECT_DEATH(dsp::fft::RealFft<float>(1), "power of two");
}

// The split-array entry points are the same transform as the complex ones, to the bit.
TEST(RealFft, SplitArraysMatchTheComplexLayout) {
    constexpr size_t sizes[] = {2, 4, 8, 256, 4096};
    for (size_t n : sizes) {
        const auto x = noise<float>(n, 13);
        dsp::fft::RealFft<float> plan(n);
        std::vector<std::complex<float>> bins(plan.bins());
        std::vector<float> re(plan.bins()), im(plan.bins());
        plan.forward(x.data(), bins.data());
        plan.forward_split(x.data(), re.data(), im.data());
        for (size_t k = 0; k < plan.bins(); ++k) {
            EXPECT_EQ(re[k], bins[k].real()) << n << " bin " << k;
            EXPECT_EQ(im[k], bins[k].imag()) << n << " bin " << k;
        }
        std::vector<float> from_complex(n), from_split(n);
        // Both inverses start from spectra just shown to be equal, so a difference here comes from
        // the inverse alone.
        plan.inverse(bins.data(), from_complex.data());
        plan.inverse_split(re.data(), im.data(), from_split.data());
        EXPECT_EQ(from_split, from_complex) << n;
    }
}

}  // namespace

namespace {

std::vector<dsp::VectorLevel> levels() {
    std::vector<dsp::VectorLevel> all;
    // Levels are listed in rising order from 0. The test below relies on the plain level coming
    // first, since it supplies the reference for the others.
    for (int l = 0; l <= int(dsp::widest_vector_level()); ++l) all.push_back(dsp::VectorLevel(l));
    return all;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // The size check comes first, so memcmp cannot read past the shorter array. Comparing bytes
    // tells -0.0 from 0.0, which == does not.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every vector level's kernels compute the plain level's bits (signed zeros and subnormals
// included), at the sizes where each level changes its vector width or falls back to scalar
// code, and for an inverse of a spectrum that is no forward transform's.
TEST(RealFft, EveryVectorLevelComputesTheSameBits) {
    constexpr size_t sizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 8192};
    for (size_t n : sizes) {
        auto x = noise<float>(n, 21);
        for (size_t i = 0; i < n; i += 5) x[i] = -0.0f;
        // Far below the smallest normal float, about 1.2e-38, so a kernel that flushed subnormals
        // to zero would differ. It is written after the negative zeros because the last index can
        // be one of theirs, as 15 is for n = 16.
        x[n - 1] = 1e-41f;
        std::vector<float> want_re, want_im, want_back;
        for (const dsp::VectorLevel level : levels()) {
            dsp::fft::RealFft<float> plan(n, level);
            std::vector<float> re(plan.bins()), im(plan.bins()), back(n);
            plan.forward_split(x.data(), re.data(), im.data());
            // The fixed seeds give each level the same spectrum. Its first and last bins have
            // nonzero imaginary parts, which real input cannot produce.
            auto other_re = noise<float>(plan.bins(), 23), other_im = noise<float>(plan.bins(), 29);
            plan.inverse_split(other_re.data(), other_im.data(), back.data());
            if (level == dsp::VectorLevel::plain) {
                // The plain level has nothing to be compared with; its results are kept for the
                // levels that follow.
                want_re = re, want_im = im, want_back = back;
                continue;
            }
            EXPECT_TRUE(same_bits(re, want_re)) << n << " level " << int(level);
            EXPECT_TRUE(same_bits(im, want_im)) << n << " level " << int(level);
            EXPECT_TRUE(same_bits(back, want_back)) << n << " level " << int(level);
        }
    }
}

}  // namespace

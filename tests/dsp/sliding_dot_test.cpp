// Sliding dot products equal, to the bit, the plain per-output loop that adds the products in
// tap order, for run lengths on both sides of every lane width and for the filter lengths the
// oversampler and the convolver use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/sliding_dot.hpp"

namespace {

std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

TEST(SlidingDot, EqualsThePlainLoopBitForBit) {
    const size_t counts[] = {1, 16, 32, 64};
    const size_t runs[] = {0, 1, 3, 4, 5, 15, 16, 17, 20, 31, 32, 33, 37, 64, 131};
    for (size_t count : counts) {
        const auto taps = noise(count, 7);
        for (size_t n : runs) {
            const auto input = noise(n + count, 11 + uint32_t(n));
            std::vector<float> got(n + 1, -1.0f), want(n + 1, -1.0f);
            dsp::sliding_dot(taps.data(), count, input.data(), got.data(), n);
            for (size_t i = 0; i < n; ++i) {
                float sum = 0.0f;
                for (size_t t = 0; t < count; ++t) sum += taps[t] * input[i + t];
                want[i] = sum;
            }
            // Bit patterns, so a -0 or a NaN would count as well; the value past the run stays.
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)))
                << "taps " << count << ", run " << n;
        }
    }
}

}  // namespace

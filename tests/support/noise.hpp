// Seeded white noise for signal tests: a linear congruential generator, so every run and
// every build feeds the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

template <typename T = float>
std::vector<T> noise(size_t n, T amplitude, uint32_t seed) {
    std::vector<T> out(n);
    for (auto& x : out) {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * T(int32_t(seed)) / T(2147483648.0);
    }
    return out;
}

}  // namespace test_support

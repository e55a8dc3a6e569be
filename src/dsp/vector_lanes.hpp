// Vectors of 4, 8 or 16 floats (GCC's vector extensions) for kernels written once and compiled
// for each vector level: the plain level's SSE2 registers hold 4, AVX2's 8, AVX-512's 16. A
// kernel uses a width no wider than its level's registers. Arithmetic on them is lane by lane
// with the scalar rounding, and contraction stays off, so a kernel computes each lane's bits
// as the scalar code would.
//
// Loads and stores are unaligned. Vectors go by reference: a wide vector passed by value has a
// calling convention of its own where its level's instructions are off.
#pragma once

#include <cstddef>
#include <utility>

namespace dsp::lanes {

template <size_t L>
struct Lanes;
template <>
struct Lanes<4> {
    using V = float __attribute__((vector_size(16)));
    using I = int __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    using V = float __attribute__((vector_size(32)));
    using I = int __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
    using V = float __attribute__((vector_size(64)));
    using I = int __attribute__((vector_size(64)));
};

template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p) {
    __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// v = p[L - 1], ..., p[0]
template <size_t L, size_t... I>
[[gnu::always_inline]] inline void load_reversed(typename Lanes<L>::V& v, const float* p, std::index_sequence<I...>) {
    typename Lanes<L>::V forward;
    load(forward, p);
    v = __builtin_shuffle(forward, typename Lanes<L>::I{int(L - 1 - I)...});
}
template <size_t L>
[[gnu::always_inline]] inline void load_reversed(typename Lanes<L>::V& v, const float* p) {
    load_reversed<L>(v, p, std::make_index_sequence<L>());
}

}  // namespace dsp::lanes

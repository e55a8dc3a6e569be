#include "dsp/sliding_dot.hpp"

#include "dsp/wider_vectors.hpp"

namespace dsp {

namespace {

// `B` outputs at once, summed over the taps in order: the loop over the outputs vectorises
// (a product and a sum stay two roundings each, as contraction is off), and the sums in flight
// at once keep the adders busy while each waits for its previous addition.
template <size_t B>
inline void block(const float* __restrict taps, size_t count, const float* __restrict input, float* __restrict out) {
    float acc[B] = {};
    for (size_t t = 0; t < count; ++t) {
        const float h = taps[t];
        for (size_t l = 0; l < B; ++l) acc[l] += h * input[t + l];
    }
    for (size_t l = 0; l < B; ++l) out[l] = acc[l];
}

}  // namespace

QUORVA_WIDER_VECTORS void sliding_dot(const float* taps, size_t count, const float* input, float* out, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) block<32>(taps, count, input + i, out + i);
    for (; i + 4 <= n; i += 4) block<4>(taps, count, input + i, out + i);
    for (; i < n; ++i) block<1>(taps, count, input + i, out + i);
}

}  // namespace dsp

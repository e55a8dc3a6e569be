#include "dsp/sliding_dot.hpp"

#include <cstring>

namespace dsp {

namespace {

// Four floats as one SSE-sized value; the compiler keeps the arithmetic element-wise, and
// without contraction a product and a sum stay two roundings as in the scalar loop.
using V4 = float __attribute__((vector_size(16)));
V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// `L` vectors of outputs at once: independent sums keep the adder busy while each waits for
// its previous addition.
template <size_t L>
void lanes(const float* taps, size_t count, const float* input, float* out) {
    V4 acc[L] = {};
    for (size_t t = 0; t < count; ++t) {
        const float h = taps[t];
        const V4 hv = {h, h, h, h};
        for (size_t l = 0; l < L; ++l) acc[l] += hv * load(input + t + 4 * l);
    }
    for (size_t l = 0; l < L; ++l) store(out + 4 * l, acc[l]);
}

}  // namespace

void sliding_dot(const float* taps, size_t count, const float* input, float* out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) lanes<4>(taps, count, input + i, out + i);
    for (; i + 4 <= n; i += 4) lanes<1>(taps, count, input + i, out + i);
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (size_t t = 0; t < count; ++t) sum += taps[t] * input[i + t];
        out[i] = sum;
    }
}

}  // namespace dsp

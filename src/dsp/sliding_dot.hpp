// Sliding dot products: out[i] = sum over t of taps[t] x input[i + t], for a run of outputs.
// This is the FIR at the heart of the oversampler's half-band stages and of the convolver's
// time-domain head. Each output is summed in the order t = 0, 1, ..., count - 1 starting from
// 0, exactly as a plain loop per output would, so results are bit-identical to it; the speed
// comes from computing neighbouring outputs side by side in vector lanes instead of adding
// one product after another into a single sum.
//
// Real-time safe: no allocation, no state.
#pragma once

#include <cstddef>

namespace dsp {

// input must hold n + count - 1 samples; out receives n values.
void sliding_dot(const float* taps, size_t count, const float* input, float* out, size_t n);

}  // namespace dsp

// Offline sample-rate conversion of impulse responses.
//
// Lowering the rate evaluates a Blackman-windowed sinc at every output position. Raising it
// interpolates a precomputed minimum-phase kernel (64 steps per input sample), so an
// upsampled response gains no pre-echo before its onset. Both keep a constant input at
// about the same level; a caller resampling an impulse response multiplies the result by
// source rate / target rate itself to keep the response's gain.
//
// Positions, kernel values and sums are double; samples are float. Everything here
// allocates and is meant for the preparation worker or offline rendering, never the
// audio thread. The raising kernel is built once per process, thread-safely.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dsp::resample {

inline constexpr size_t KERNEL_STEPS = 64;     // kernel entries per input sample
inline constexpr size_t KERNEL_LENGTH = 4313;  // covers 67.375 input samples

// samples from `source` Hz to `target` Hz; round(len x target/source) samples.
std::vector<float> resample(std::span<const float> samples, float source, float target);

// The raising and lowering paths for ratio r = target/source and n output samples.
std::vector<float> raise(std::span<const float> samples, double ratio, size_t n);
std::vector<float> lower(std::span<const float> samples, double ratio, size_t n);

// The minimum-phase counterpart of a filter kernel (real-cepstrum method), same length.
std::vector<double> minimum_phase(std::span<const double> kernel);

// The shared raising kernel: entry k at a delay of k/64 input samples; entries sum to 64.
const std::vector<double>& raising_kernel();

}  // namespace dsp::resample

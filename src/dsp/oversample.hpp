// Oversampling for the amplifier: a chain of identical 2x stages, each a polyphase half-band
// interpolator and decimator built from one 63-tap Kaiser-windowed sinc (beta 9, half-length
// 31). The amplifier runs at 1x (no stage), 2x (one stage) or 4x (two stages) the host rate.
//
// Delay: a raising stage delays by 16 samples of its input rate, a lowering stage by 31
// samples of its input (the higher) rate, so a round trip delays by 31.5 host samples at 2x
// and 47.25 at 4x.
//
// Oversampler::Oversampler allocates (kernel and scratch, sized once for the largest block);
// up(), down() and reset() are real-time safe. Each stage keeps the newest input samples its
// filters still need between calls, so blocks of any length join without a seam. Within a
// call the 32-tap sums of neighbouring outputs run side by side (dsp/sliding_dot.hpp), each
// summed in tap order as a sample-by-sample loop would.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace dsp::oversample {

// The 16 one-sided odd taps h(1), h(3), ..., h(half_length) of the half-band kernel.
std::vector<float> halfband(int half_length);

class Stage {
public:
    static constexpr size_t TAPS = 32;

    Stage();

    // n input samples -> 2n output samples (even output first in each pair).
    void raise(const float* src, float* dst, size_t n);
    // 2n input samples -> n output samples.
    void lower(const float* src, float* dst, size_t n);
    void reset();

    // The odd-phase branch h(-31) .. h(-1), h(1) .. h(31).
    const std::array<float, TAPS>& taps() const { return taps_; }

private:
    // Samples go through in runs of this many, on the stack.
    static constexpr size_t RUN = 64;

    std::array<float, TAPS> taps_{};
    // The newest inputs, oldest first: the raising filter's last 31, the lowering filter's
    // last 31 even-indexed and last 16 odd-indexed (the centre tap's delay).
    std::array<float, TAPS - 1> up_history_{};
    std::array<float, TAPS - 1> down_even_{};
    std::array<float, TAPS / 2> down_odd_{};
    float centre_ = 0.5f;
};

class Oversampler {
public:
    Oversampler(size_t stages, size_t max_block);

    size_t factor() const { return size_t(1) << stages_.size(); }

    // src: n host-rate samples (n <= max_block); dst: room for n x factor samples.
    void up(std::span<const float> src, std::span<float> dst);
    // src: n x factor samples; dst: exactly n samples.
    void down(std::span<const float> src, std::span<float> dst);
    // Zeroes every stage's input history; taps and scratch stay.
    void reset();

private:
    std::vector<Stage> stages_;
    std::vector<float> scratch_;
};

}  // namespace dsp::oversample

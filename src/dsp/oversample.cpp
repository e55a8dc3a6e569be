/*
 * Designs a half-band low-pass kernel and runs it as chained 2x interpolators and decimators. Each
 * Stage carries the tail of its input from one call to the next, so calls must follow the signal
 * in order, with a reset between unrelated signals. Oversampler runs the stages forwards on the
 * way up and backwards on the way down, and both directions share one scratch buffer, whose
 * contents matter only within a call.
 */
#include "dsp/oversample.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/sliding_dot.hpp"
#include "norve/core/fail.hpp"

namespace dsp::oversample {

namespace {

// Modified Bessel function of the first kind, order 0, as its power series.
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int m = 1; m <= 39; ++m) {
        const double r = x / (2.0 * m);
        term *= r * r;
        sum += term;
        // All terms are positive and grow only while m < x / 2, so a tiny term means the rest is
        // negligible. At x = 0 the first term is 0 and the sum stays 1.
        if (term < 1e-14 * sum) break;
    }
    return sum;
}

constexpr double BETA = 9.0;

}  // namespace

std::vector<float> halfband(int half_length) {
    std::vector<float> taps;
    const double norm = bessel_i0(BETA);
    const double len = double(half_length);
    for (int k = 1; k <= half_length; k += 2) {
        const double r = double(k) / len;
        const double window = bessel_i0(BETA * std::sqrt(1.0 - r * r)) / norm;
        // Only odd k are computed because sin(pi k / 2) is zero at even k; the signs alternate,
        // 1/pi at k = 1 and -1/(3 pi) at k = 3.
        const double sinc = std::sin(M_PI * k / 2.0) / (M_PI * k);
        taps.push_back(float(window * sinc));
    }
    return taps;
}

Stage::Stage() {
    const std::vector<float> half = halfband(31);
    if (half.size() * 2 != TAPS) norve_core::fail("Half-band kernel has 16 odd taps");
    // Mirrored halves make the kernel symmetric, so a dot product over oldest-first samples equals
    // the convolution without reversing anything.
    std::copy(half.rbegin(), half.rend(), taps_.begin());
    std::copy(half.begin(), half.end(), taps_.begin() + half.size());
}

// Output pair i: even = the input 16 steps back (the centre tap), odd = the 32 newest inputs
// (x[i - 31] .. x[i]) against the odd taps.
void Stage::raise(const float* src, float* dst, size_t n) {
    constexpr size_t H = TAPS - 1;
    float x[H + RUN];
    float odd[RUN];
    for (size_t done = 0; done < n;) {
        const size_t m = std::min(RUN, n - done);
        std::copy(up_history_.begin(), up_history_.end(), x);
        std::copy_n(src + done, m, x + H);
        sliding_dot(taps_.data(), TAPS, x, odd, m);
        float* out = dst + 2 * done;
        for (size_t i = 0; i < m; ++i) {
            // The newest input is x[i + 31], so x[i + 15] lies 16 back. The factor 2 restores the
            // level lost to the zeros that upsampling implies: 0.5 * 2 passes this sample at
            // unity.
            out[2 * i] = x[i + TAPS / 2 - 1] * centre_ * 2.0f;
            out[2 * i + 1] = 2.0f * odd[i];
        }
        // Correct for short runs too: with m = 1 this keeps 30 old samples and the new one.
        std::copy_n(x + m, H, up_history_.begin());
        done += m;
    }
}

// Output i: the 32 newest even inputs against the odd taps plus the centre tap on the odd
// input 16 pairs back.
void Stage::lower(const float* src, float* dst, size_t n) {
    constexpr size_t H = TAPS - 1, C = TAPS / 2;
    float even[H + RUN];
    float odd[C + RUN];
    float acc[RUN];
    for (size_t done = 0; done < n;) {
        const size_t m = std::min(RUN, n - done);
        std::copy(down_even_.begin(), down_even_.end(), even);
        std::copy(down_odd_.begin(), down_odd_.end(), odd);
        const float* in = src + 2 * done;
        for (size_t i = 0; i < m; ++i) {
            even[H + i] = in[2 * i];
            odd[C + i] = in[2 * i + 1];
        }
        sliding_dot(taps_.data(), TAPS, even, acc, m);
        // No factor 2 here: the centre tap and the odd taps each contribute about 0.5 at DC,
        // giving unity together.
        for (size_t i = 0; i < m; ++i) dst[done + i] = centre_ * odd[i] + acc[i];
        std::copy_n(even + m, H, down_even_.begin());
        std::copy_n(odd + m, C, down_odd_.begin());
        done += m;
    }
}

void Stage::reset() {
    up_history_.fill(0.0f);
    down_even_.fill(0.0f);
    down_odd_.fill(0.0f);
}

Oversampler::Oversampler(size_t stages, size_t max_block)
    : stages_(stages), scratch_(std::max<size_t>(max_block, 1) << stages, 0.0f) {
    // One scratch buffer serves two stages; a third would make a raising stage overwrite scratch
    // samples it has yet to read.
    if (stages > 2) norve_core::fail("Oversampling has at most two stages");
}

void Oversampler::up(std::span<const float> src, std::span<float> dst) {
    const size_t n = src.size();
    if (stages_.empty()) {
        std::copy(src.begin(), src.end(), dst.begin());
        return;
    }
    // Each stage doubles the length; with two stages the first writes the scratch buffer and
    // the second reads it and writes dst.
    const float* in = src.data();
    size_t len = n;
    for (size_t s = 0; s < stages_.size(); ++s) {
        const bool last = s + 1 == stages_.size();
        float* out = last ? dst.data() : scratch_.data();
        stages_[s].raise(in, out, len);
        in = out;
        len *= 2;
    }
}

void Oversampler::down(std::span<const float> src, std::span<float> dst) {
    if (stages_.empty()) {
        std::copy(src.begin(), src.begin() + dst.size(), dst.begin());
        return;
    }
    const float* in = src.data();
    // Starts at the oversampled length and is halved before each stage: 64 host samples at 4x go
    // 256, 128, 64.
    size_t len = dst.size() << stages_.size();
    for (size_t s = stages_.size(); s-- > 0;) {
        const bool last = s == 0;
        float* out = last ? dst.data() : scratch_.data();
        len /= 2;
        stages_[s].lower(in, out, len);
        in = out;
    }
}

void Oversampler::reset() {
    for (auto& s : stages_) s.reset();
}

}  // namespace dsp::oversample

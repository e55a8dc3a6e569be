#include "dsp/oversample.hpp"

#include <algorithm>
#include <cmath>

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
        const double sinc = std::sin(M_PI * k / 2.0) / (M_PI * k);
        taps.push_back(float(window * sinc));
    }
    return taps;
}

Stage::Stage() {
    const std::vector<float> half = halfband(31);
    if (half.size() * 2 != TAPS) norve_core::fail("Half-band kernel has 16 odd taps");
    std::copy(half.rbegin(), half.rend(), taps_.begin());
    std::copy(half.begin(), half.end(), taps_.begin() + half.size());
}

void Stage::raise(const float* src, float* dst, size_t n) {
    size_t p = up_pos_;
    for (size_t i = 0; i < n; ++i) {
        up_line_[p] = src[i];
        up_line_[p + TAPS] = src[i];
        const float* newest = up_line_.data() + p + 1;
        float odd = 0.0f;
        for (size_t t = 0; t < TAPS; ++t) odd += taps_[t] * newest[t];
        dst[2 * i] = up_line_[p + TAPS / 2] * centre_ * 2.0f;
        dst[2 * i + 1] = 2.0f * odd;
        p = (p + 1) & (TAPS - 1);
    }
    up_pos_ = p;
}

void Stage::lower(const float* src, float* dst, size_t n) {
    size_t p = down_pos_;
    for (size_t i = 0; i < n; ++i) {
        down_even_[p] = down_even_[p + TAPS] = src[2 * i];
        down_odd_[p] = down_odd_[p + TAPS] = src[2 * i + 1];
        const float* newest = down_even_.data() + p + 1;
        float acc = 0.0f;
        for (size_t t = 0; t < TAPS; ++t) acc += taps_[t] * newest[t];
        dst[i] = centre_ * down_odd_[p + TAPS / 2] + acc;
        p = (p + 1) & (TAPS - 1);
    }
    down_pos_ = p;
}

void Stage::reset() {
    up_line_.fill(0.0f);
    down_even_.fill(0.0f);
    down_odd_.fill(0.0f);
    up_pos_ = down_pos_ = 0;
}

Oversampler::Oversampler(size_t stages, size_t max_block)
    : stages_(stages), scratch_(std::max<size_t>(max_block, 1) << stages, 0.0f) {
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

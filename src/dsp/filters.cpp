/*
 * Turns frequencies in Hz into bilinear-transform coefficients, which step() then applies sample
 * by sample, and solves each section's state for a constant input; settle() reads the current
 * coefficients, so the design must be set first.
 */
#include "dsp/filters.hpp"

#include <algorithm>
#include <cmath>

namespace dsp::filters {

namespace {
constexpr float TWO_PI = 6.28318548f;
constexpr float PI = 3.14159274f;

// The upper limit keeps the tangent's argument at or below 0.45 pi, short of its pole at pi / 2;
// at 48 kHz it is 21600 Hz.
float clamp_frequency(float f, float rate) { return std::clamp(f, 0.001f, 0.45f * rate); }

// K = 1 / tan(pi f / rate), written as tan(2 pi f 0.5 / rate) to keep the single-precision
// rounding of the original design.
float first_order_k(float frequency, float rate) {
    const float f = clamp_frequency(frequency, rate);
    return 1.0f / std::tan(TWO_PI * f * 0.5f / rate);
}
}  // namespace

void Biquad::set_peak(float gain_db, float frequency, float bandwidth, float sample_rate) {
    const float f = clamp_frequency(frequency, sample_rate);
    const float w = TWO_PI * f / sample_rate;
    const float d_base = PI * (bandwidth / sample_rate) / std::sin(w);
    const float a = std::pow(10.0f, std::fabs(gain_db) / 20.0f);
    // The gain widens the numerator for a boost and the denominator for a cut, so +20 and -20 dB
    // swap the two polynomials.
    const float n = gain_db > 0.0f ? a * d_base : d_base;
    const float d = gain_db > 0.0f ? d_base : a * d_base;
    const float k = 1.0f / std::tan(w / 2.0f);
    const float k2 = k * k;
    const float a0 = 1.0f + d * k + k2;
    b0 = (1.0f + n * k + k2) / a0;
    b1 = 2.0f * (1.0f - k2) / a0;
    b2 = (1.0f - n * k + k2) / a0;
    a1 = b1;
    a2 = (1.0f - d * k + k2) / a0;
}

void FirstOrder::set_lowpass(float frequency, float sample_rate) {
    const float k = first_order_k(frequency, sample_rate);
    // At a quarter of the rate k is about 1, giving b0 = b1 = 0.5 and a1 near 0.
    b0 = b1 = 1.0f / (1.0f + k);
    a1 = (1.0f - k) / (1.0f + k);
}

void FirstOrder::set_highpass(float frequency, float sample_rate) {
    const float k = first_order_k(frequency, sample_rate);
    b0 = k / (1.0f + k);
    b1 = -k / (1.0f + k);
    a1 = (1.0f - k) / (1.0f + k);
}

float Biquad::settle(float u) {
    const double den = 1.0 + double(a1) + double(a2);
    const double gain = den == 0.0 ? 0.0 : (double(b0) + double(b1) + double(b2)) / den;
    const float y = float(gain * double(u));
    // Solves step() for unchanged state, using y = b0 * u + s1.
    s1 = y - b0 * u;
    s2 = b2 * u - a2 * y;
    return y;
}

float FirstOrder::settle(float x) {
    const double den = 1.0 + double(a1);
    const double gain = den == 0.0 ? 0.0 : (double(b0) + double(b1)) / den;
    const float y = float(gain * double(x));
    x1 = x;
    y1 = y;
    return y;
}

}  // namespace dsp::filters

/*
 * Designs the low-pass in two stages: the terms that depend on the rate are worked out only when
 * it changes, the coefficients on every call.
 */
#include "dsp/pedals/voiced_lowpass.hpp"

#include <algorithm>
#include <cmath>

namespace dsp::pedals {

namespace {
constexpr double TAN_10K_AT_48K = 3.7320508075688776;  // tan(2 pi 10000 / 48000)
constexpr double TWO_PI_10K = 62831.853071795864;
constexpr double PI = 3.141592653589793;
constexpr double HIGHEST_CUTOFF = 21600.0;  // 0.45 x 48 kHz
}  // namespace

void VoicedLowpass::set_lowpass(float cutoff, float rate) {
    if (!(rate == cached_rate)) {
        cached_rate = rate;
        if (rate < COMPENSATED_FROM) {
            mode = Mode::FirstOrder;
        } else {
            mode = Mode::Compensated;
            ratio = double(rate / 48000.0f);
            const double t = std::tan(TWO_PI_10K / double(rate));
            // Makes the response equal the 48 kHz one exactly at 20 kHz, the frequency behind both
            // tangents. At 96 kHz, t = 0.767 and ratio = 2 give c = 1.
            compensation = (TAN_10K_AT_48K - t * ratio) / (TAN_10K_AT_48K * t * t);
        }
    }
    if (mode == Mode::FirstOrder) {
        first.set_lowpass(cutoff, rate);
        return;
    }
    // Stays below 24 kHz, where the next tangent blows up and then turns negative.
    const double f = std::clamp(double(cutoff), 0.001, HIGHEST_CUTOFF);
    // Divides by 48000, not rate, because ratio already carries the rate.
    const double t = std::tan(PI * f / 48000.0);
    const double c = compensation;
    const double d = ratio + t * (1.0 + c);
    const double p = t * (1.0 + c) / d;
    const double q = 2.0 * t * (1.0 - c) / d;
    const double r = (t * (1.0 + c) - ratio) / d;
    biquad.b0 = float(p);
    biquad.b1 = float(q);
    biquad.b2 = float(p);
    // With a1 = b1, both coefficient sums come to 4t / d, hence unity DC gain.
    biquad.a1 = float(q);
    biquad.a2 = float(r);
}

}  // namespace dsp::pedals

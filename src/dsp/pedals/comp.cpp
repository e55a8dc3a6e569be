/*
 * Turns the compressor's knobs into the values its per-sample step reads. Both prepare and a knob
 * change run configure, which picks the envelope filter's mode from the stored rate, so the rate
 * must be set first.
 */
#include "dsp/pedals/comp.hpp"

namespace dsp::pedals {

namespace {
constexpr float PI = 3.14159274f;
constexpr float SQRT2 = 1.414214f;
constexpr float LN_5 = 1.60943794f, LN_30 = 3.40119743f;
constexpr float LN_002 = -3.91202307f, LN_015 = -1.89712f;
}  // namespace

void Comp::prepare(float sample_rate, size_t /*max_block*/) {
    rate = sample_rate;
    configure(settings);
}

void Comp::configure(const Settings& knobs) {
    settings = knobs;
    // Smoothing 5 Hz at Time 0, 12.25 Hz at 5, 30 Hz at 10.
    const float t = unit_knob(knobs[1]);
    const float fc = std::clamp(std::exp((1.0f - t) * LN_5 + t * LN_30), 0.001f, 21600.0f);
    const float k = 1.0f / std::tan(PI * fc / 48000.0f);
    const float a0 = 1.0f + SQRT2 * k + k * k;
    envelope.b0 = envelope.b2 = 1.0f / a0;
    envelope.b1 = 2.0f / a0;
    envelope.a1 = 2.0f * (1.0f - k * k) / a0;
    envelope.a2 = (1.0f - SQRT2 * k + k * k) / a0;

    if (rate == 48000.0f) {
        mode = Mode::At48k;
    } else {
        // State left from an earlier mapped run would be stale here.
        if (mode != Mode::Mapped) mapped_s1 = mapped_s2 = 0.0;
        mode = Mode::Mapped;
        const double b0 = envelope.b0, b1 = envelope.b1, b2 = envelope.b2;
        const double a1 = envelope.a1, a2 = envelope.a2;
        const double r = std::sqrt(a2);
        // Rounding could push the ratio just past 1, where acos gives NaN.
        const double theta = std::acos(std::clamp(-a1 / (2.0 * r), -1.0, 1.0));
        const double g = (b0 + b1 + b2) / (1.0 + a1 + a2);
        const double q = 48000.0 / double(rate);
        // At 96 kHz q is 0.5, so two steps decay and turn the poles as far as one did at 48 kHz.
        const double rq = std::pow(r, q);
        mapped_a1 = -2.0 * rq * std::cos(q * theta);
        mapped_a2 = rq * rq;
        // The numerator taps sum to 4b, hence the division.
        mapped_b = g * (1.0 + mapped_a1 + mapped_a2) / 4.0;
    }

    // Threshold -51.5 dB at 0, -34 dB at 5, -16.5 dB at 10.
    const float th0 = std::max(knobs[0] / 10.0f, 0.0f);
    // Knob 0 gives tau -1, which extrapolates to 0.02 * 0.02 / 0.15, about 0.00267.
    const float tau = th0 > 1.0f ? 1.0f : 2.0f * th0 - 1.0f;
    threshold = std::exp((1.0f - tau) * LN_002 + tau * LN_015);
    mix = unit_knob(knobs[2]);
    level = effect_level(knobs[3]);
}

void Comp::reset() {
    envelope.reset();
    // Cleared in either mode; the coefficients stay.
    mapped_s1 = mapped_s2 = 0.0;
}

}  // namespace dsp::pedals

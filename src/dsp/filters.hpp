// Filter sections shared by the pedals, the tone stack and the reverb: a biquad in
// transposed direct form II with a peaking design, and a first-order section with low-pass
// and high-pass designs. All f32. Designs replace coefficients and keep state; step() is
// real-time safe (a handful of multiply-adds, no allocation); settle() puts a section at
// its fixed point for a constant input, so a chain can start without a transient.
#pragma once

namespace dsp::filters {

struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Peaking design: gain_db at frequency (Hz), bandwidth in Hz. A boost and a cut of the
    // same size are exact inverses; 0 dB is the identity.
    void set_peak(float gain_db, float frequency, float bandwidth, float sample_rate);

    float step(float x) {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void reset() { s1 = s2 = 0.0f; }

    // Rest state for a constant input u: the output is u times the DC gain (computed in double,
    // 0 when the denominator vanishes) and both state words hold their fixed point.
    float settle(float u);
};

struct FirstOrder {
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;

    void set_lowpass(float frequency, float sample_rate);
    void set_highpass(float frequency, float sample_rate);

    float step(float x) {
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void reset() { x1 = y1 = 0.0f; }

    // Rest state for a constant input x: x1 = x, y1 = x times the DC gain (double, 0 when
    // 1 + a1 vanishes). A high-pass settles to 0, a low-pass to its input.
    float settle(float x);
};

}  // namespace dsp::filters

// Compressor: how far each sample's magnitude exceeds the threshold E is smoothed by a
// second-order Butterworth low-pass (5..30 Hz), and the sample is scaled by E / (smoothed
// excess + E), a gain of at most 1 while the envelope is non-negative and never above 10.
//
// The envelope filter is designed as if at 48 kHz. At exactly 48 kHz it runs as that f32
// biquad; at any other rate its poles are moved to the same frequency at the new rate (in
// double precision, same DC gain) and it runs in double precision. Knobs: Threshold, Time,
// Mix, Out. configure() keeps the filter state, except that entering the mapped mode from the
// 48 kHz one starts the mapped state at zero.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"

namespace dsp::pedals {

struct Comp {
    using Settings = PedalKnobs;
    enum class Mode : uint8_t { At48k, Mapped };

    Settings settings{};
    float rate = 48000.0f;
    Mode mode = Mode::At48k;
    double mapped_b = 0.0;  // numerator (b, 2b, b)
    double mapped_a1 = 0.0, mapped_a2 = 0.0;
    double mapped_s1 = 0.0, mapped_s2 = 0.0;
    filters::Biquad envelope;
    float threshold = 1.0f;  // E, linear amplitude
    float mix = 0.0f;
    float level = 1.0f;

    // The rate configure() designs for (the slot's processing rate for this model); the stored
    // knobs are designed again at it. The model holds no buffer, so max_block asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    void reset();

    float step(float x) {
        const float e = std::max(std::fabs(x), threshold) - threshold;
        float env;
        if (mode == Mode::At48k) {
            env = envelope.step(e);
        } else {
            const double be = mapped_b * double(e);
            const double out = be + mapped_s1;
            mapped_s1 = 2.0 * be - mapped_a1 * out + mapped_s2;
            mapped_s2 = be - mapped_a2 * out;
            env = float(out);
        }
        const float a = std::max(env + threshold, 0.1f * threshold);
        const float wet = x * threshold / a;
        return mix_out(x, wet, mix, level);
    }
};

}  // namespace dsp::pedals

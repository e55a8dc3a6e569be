// "Orange" distortion: +35 dB into an envelope-follower bias stage, a gain stage whose gain
// rises with frequency, hard rails at +-4.5 with a rail low-pass that opens as the signal nears
// them (re-designed every sample), a soft clipper (knee 0.4, limit 0.65) and a three-way tone
// blend. Runs at the slot's processing rate (twice the host rate below 88.2 kHz).
// Knobs: Drive, Tone, Mix, Out. configure() keeps every filter state and the envelope.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"

namespace dsp::pedals {

struct OrangeDist {
    using Settings = PedalKnobs;

    Settings settings{};
    float rate = 96000.0f;
    float drive_gain = 1.0f;
    float mix = 0.0f;
    float level = 1.0f;
    float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f;  // tone weights: direct, 234 Hz low-pass, 1,063 Hz high-pass
    float decay = 1.0f;                      // envelope factor per sample
    filters::FirstOrder input_highpass;      // 33 Hz
    filters::FirstOrder second_highpass;     // 330 Hz
    filters::FirstOrder coupling_highpass;   // 23 Hz
    filters::FirstOrder drive_highpass;      // drive-dependent
    filters::FirstOrder rail_lowpass;        // designed per sample
    filters::FirstOrder tone_lowpass;        // 234 Hz
    filters::FirstOrder tone_highpass;       // 1,063 Hz
    float envelope = 0.0f;
    float rail_frequency = -1.0f;  // frequency of the rail low-pass's current design

    // The rate configure() designs for (the slot's processing rate for this model); the stored
    // knobs are designed again at it. The model holds no buffer, so max_block asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    void reset();

    // step() over n samples in place, bit-identical to stepping them one by one: the
    // recursive parts of four sub-blocks run side by side and the pure parts in vector
    // registers (orange.cpp). No allocation.
    void process(float* samples, size_t n);

    float step(float x) {
        const float b = second_highpass.step(input_highpass.step(x));
        const float v = 56.2341309f * b;  // +35 dB
        // The envelope jumps up to v - 4 and otherwise decays by `decay` per sample.
        const float e = std::max(envelope, std::max(v - 4.0f, 0.0f) / decay) * decay;
        envelope = e;
        const float d1 = coupling_highpass.step(bend(e, v));
        const float f = d1 + drive_highpass.step(drive_gain * d1);
        const float g = std::clamp(f, -4.5f, 4.5f);
        // The design depends on nothing but the frequency: redesign only when it moves.
        const float rail = rail_for(g);
        if (!(rail == rail_frequency)) {
            rail_frequency = rail;
            rail_lowpass.set_lowpass(rail, rate);
        }
        const float kc = clip(rail_lowpass.step(g));
        return mix_out(x, toned(kc, tone_lowpass.step(kc), tone_highpass.step(kc)), mix, level);
    }

    // c = e - v below the bend, rising smoothly (slope 1 at z = 0) to its ceiling 5.
    static float bend(float e, float v) {
        const float z = e - v - 2.0f;
        const float s = std::min(1.0f, std::max(z, 0.0f) / 12.0f);
        const float q = s * (s - 2.0f);
        return 2.0f + std::min(z, 0.0f) + 3.0f * q * (std::fabs(q) - 2.0f);
    }

    // The rail low-pass's frequency for g: 7.2 kHz for small signals, 0.45 x rate near the
    // rails.
    float rail_for(float g) const {
        return std::min((std::max(std::fabs(g) - 0.4f, 0.0f) / 0.2f + 1.0f) * 7200.0f, 0.45f * rate);
    }

    static float clip(float h) { return soft_clip(h, 0.4f, 4.0f); }

    // The tone weights over the clipped signal and its two tone filters.
    float toned(float kc, float low, float high) const { return w0 * kc + w1 * low + w2 * high; }
};

}  // namespace dsp::pedals

// "Green" overdrive: a high-passed, drive-dependent low-passed copy of the input is soft
// clipped (knee 0.5, limit 0.75) and added to the unclipped input, then two 720 Hz low-passes
// and a tone blend between the darker and a brighter branch. Runs at the host rate.
// Knobs: Drive, Tone, Mix, Out. configure() keeps every filter state.
#pragma once

#include <cstddef>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/pedals/voiced_lowpass.hpp"

namespace dsp::pedals {

struct GreenOd {
    using Settings = PedalKnobs;

    Settings settings{};
    float rate = 48000.0f;
    filters::FirstOrder input_highpass;
    VoicedLowpass clip_lowpass;  // A: drive-dependent
    VoicedLowpass lowpass_b;
    VoicedLowpass lowpass_c;
    filters::FirstOrder tone_highpass;
    VoicedLowpass tone_lowpass;  // D
    float clip_gain = 1.0f;
    float tone = 0.0f;
    float mix = 0.0f;
    float level = 1.0f;

    // The rate configure() designs for (the slot's processing rate for this model); the stored
    // knobs are designed again at it. The model holds no buffer, so max_block asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    void reset();

    // step() over n samples in place, bit-identical to stepping them one by one: the two
    // recursive parts of two sub-blocks run side by side and the pure parts in vector
    // registers (green.cpp). No allocation.
    void process(float* samples, size_t n);

    float step(float x) {
        const float h = input_highpass.step(x);
        const float l = clip_lowpass.step(h);
        const float w1 = lowpass_b.step(clipped(x, l));
        const float w2 = lowpass_c.step(w1);
        return mix_out(x, wet(w1, tone_lowpass.step(tone_highpass.step(w1)), w2), mix, level);
    }

    // The clipper on the clip low-pass's output l, added to the input x.
    float clipped(float x, float l) const { return x + soft_clip(clip_gain * l, 0.5f, 4.0f); }

    // The tone control between the bright path (w1 with its tone filters' output) and w2.
    float wet(float w1, float toned, float w2) const {
        const float bright = w1 + 0.5f * toned;
        return tone * bright + (1.0f - tone) * w2;
    }
};

}  // namespace dsp::pedals

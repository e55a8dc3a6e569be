// "Rodent" fuzz: 27..67 dB of gain into a drive-dependent low-pass and two high-passes, an
// asymmetric clamp (-4 .. 3.5) followed by a slew limiter, the dry input added back, a soft
// clipper (knee 0.3, limit 0.6333) and a tone low-pass. Runs at the slot's processing rate.
// Knobs: Drive, Tone, Mix, Out. configure() keeps every filter state and the slew value.
#pragma once

#include <algorithm>
#include <cstddef>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/pedals/voiced_lowpass.hpp"

namespace dsp::pedals {

struct RodentFuzz {
    using Settings = PedalKnobs;

    Settings settings{};
    float rate = 48000.0f;
    VoicedLowpass lowpass_a;  // drive-dependent
    VoicedLowpass lowpass_b;  // tone
    float slew_step = 0.0f;
    float drive_gain = 1.0f;
    float mix = 0.0f;
    float level = 1.0f;
    filters::FirstOrder highpass_60;
    filters::FirstOrder highpass_1540;
    float slew = 0.0f;

    // The rate configure() designs for (the slot's processing rate for this model); the stored
    // knobs are designed again at it. The model holds no buffer, so max_block asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    void reset();

    // step() over n samples in place, bit-identical to stepping them one by one: the two
    // recursive parts of two sub-blocks run side by side and the pure parts in vector
    // registers (rodent.cpp). No allocation.
    void process(float* samples, size_t n);

    float step(float x) {
        const float c = highpass_1540.step(highpass_60.step(lowpass_a.step(drive_gain * x)));
        slew = slewed(slew, c, slew_step);
        return mix_out(x, lowpass_b.step(clip(slew, x)), mix, level);
    }

    // The slew limiter: s moves toward the clamped c by at most `step`. Both ways are
    // computed and one is selected, so the signal's direction costs no branch.
    static float slewed(float s, float c, float step) {
        const float target = std::clamp(c, -4.0f, 3.5f);
        const float rise = std::min(s + step, target);
        const float fall = std::max(s - step, target);
        return target > s ? rise : fall;
    }

    // The soft clipper on the limited signal with the dry input added back.
    static float clip(float s, float x) { return soft_clip(s + x, 0.3f, 3.0f); }
};

}  // namespace dsp::pedals

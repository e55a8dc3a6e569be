// Boost: an equaliser boost or cut of -20..+20 dB whose band moves with the Frequency knob
// from a 200 Hz low shelf (fully at 100 Hz) through a peak at f (bandwidth f) to a 3.2 kHz high
// shelf (fully at 6.4 kHz). The three filters always run; only their weights change.
// Knobs: Boost, Frequency, Mix, Out. configure() keeps every filter state.
#pragma once

#include <cstddef>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/pedals/shelf.hpp"

namespace dsp::pedals {

struct Boost {
    using Settings = PedalKnobs;

    Settings settings{};
    float rate = 48000.0f;
    Shelf low_shelf;   // first-order low-pass at 200 Hz, gain A - 1
    Shelf high_shelf;  // first-order high-pass at 3,200 Hz, gain A - 1
    float mix = 0.0f;
    float level = 1.0f;
    float mid = 1.0f, lo = 0.0f, hi = 0.0f;
    filters::Biquad peak;

    // The rate configure() designs for (the slot's processing rate for this model); the stored
    // knobs are designed again at it. The model holds no buffer, so max_block asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    void reset();

    float step(float x) {
        const float wet = mid * peak.step(x) + lo * low_shelf.step(x) + hi * high_shelf.step(x);
        return mix_out(x, wet, mix, level);
    }
};

}  // namespace dsp::pedals

// A first-order shelf: the input plus a gain times a first-order low-pass or high-pass of it.
// With gain A - 1 the shelf reaches a gain of A in the filter's pass band.
#pragma once

#include "dsp/filters.hpp"

namespace dsp::pedals {

struct Shelf {
    filters::FirstOrder section;
    float gain = 0.0f;

    float step(float x) { return x + gain * section.step(x); }
    void reset() { section.reset(); }
};

}  // namespace dsp::pedals

// A low-pass that keeps the response it has at 48 kHz when the sample rate is high.
//
// Below 52.8 kHz it is the plain first-order bilinear low-pass. From 52.8 kHz on it becomes a
// biquad designed in double precision: the 48 kHz first-order design with a compensation c
// that keeps the response below 24 kHz (at 96 kHz c = 1 and the section is the 48 kHz filter
// evaluated at z^2). The DC gain is 1 in every mode. set_lowpass keeps the signal state.
#pragma once

#include <cstdint>

#include "dsp/filters.hpp"

namespace dsp::pedals {

struct VoicedLowpass {
    enum class Mode : uint8_t { FirstOrder, Compensated };

    Mode mode = Mode::FirstOrder;
    double ratio = 1.0;
    double compensation = 0.0;
    filters::FirstOrder first;
    filters::Biquad biquad;
    float cached_rate = 0.0f;

    void set_lowpass(float cutoff, float rate);
    float step(float x) { return mode == Mode::FirstOrder ? first.step(x) : biquad.step(x); }
    void reset() {
        first.reset();
        biquad.reset();
    }

    static constexpr float COMPENSATED_FROM = 52800.0f;
};

}  // namespace dsp::pedals

// Knob laws of the amplifier: AmpKnobs is one path's thirteen amplifier knobs as plain
// parameter values (after stereo Spread), AmpVoicing the records they configure: five triode
// records, the tone-stack record, the power-stage record, the gains between the blocks, and the
// coordinates at which the output-level calibration is looked up. from_knobs is pure and
// defined for every input (values outside the knob ranges follow the same formulas).
#pragma once

#include <array>

#include "dsp/stage.hpp"
#include "dsp/tonestack.hpp"

namespace dsp::mapping {

struct AmpKnobs {
    float drive = 3.5f;        // Preamp Drive 0..10
    float tight = 5.0f;        // Preamp Tight 0..10
    float grit = 5.0f;         // 0..10
    float stage = 2.0f;        // 1..5.1; above 5 is the cold setting
    float filter = 5.0f;       // 0..10
    float power_drive = 5.0f;  // 0..10
    float power_tight = 5.0f;  // 0..10
    float sag = 2.0f;          // 0..10
    float low = 5.0f, mid = 5.0f, high = 5.0f, presence = 5.0f;  // 0..10
    float mode = 1.5f;         // 1..3, blends the tone-stack circuits
    bool operator==(const AmpKnobs&) const = default;
};

struct AmpVoicing {
    std::array<stage::TriodeParams, 5> triodes{};
    float input_gain = 1.0f;  // applied before stage 0
    float drive = 0.0f;       // calibration coordinate D, -1..1
    float grit = 0.0f;        // calibration coordinate G, -1..1
    float stages = 2.0f;      // the Stage knob itself, 1..5.1
    tonestack::ToneParams tone{};
    stage::TetrodeParams tetrode{};
    float power_gain = 1.0f;  // applied between the tone stack and the power stage
    float power = 0.0f;       // calibration coordinate P, -1..0.5
    bool cold = false;        // Stage above 5
    bool operator==(const AmpVoicing&) const = default;

    static AmpVoicing from_knobs(const AmpKnobs& knobs);
};

}  // namespace dsp::mapping

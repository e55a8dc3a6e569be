// One path's cabinet-shape inputs as the engine reads them from the parameters, after the
// stereo Spread and Cabinet Link have been applied. Plain data compared field by field:
// float fields use IEEE equality, so a NaN always counts as a change.
#pragma once

#include <cstdint>

namespace dsp::mapping {

struct CabinetKnobs {
    uint64_t speaker = 0;      // Speaker choice of the path's cabinet (negative reads as 0)
    uint64_t microphone = 0;   // Microphone choice of the path's cabinet (negative reads as 0)
    float resonance = 5.5f;    // global Resonance after Spread, 0..10
    float highs = 5.5f;        // global Highs after Spread, 0..10
    float suspension = 5.0f;   // global Suspension after Spread, 0..10
    bool closed_back = true;   // Closed Back switch of the path's cabinet

    bool operator==(const CabinetKnobs&) const = default;
};

}  // namespace dsp::mapping

// A read-only view into a cabinet shape's inner state for tests that check its design laws
// directly: the stored settings, the base rate and phase count, the level factor of the
// level-dependent sections, the final high-pass order and the coefficients of each filter set.
#pragma once

#include <cstdint>

#include "dsp/cabinet.hpp"

namespace dsp::cabinet {

struct ShapeView {
    const CabinetShape& shape;

    const ShapeSettings& settings() const { return shape.settings_; }
    uint32_t phases() const { return shape.phases_; }
    float base_rate() const { return shape.base_rate_; }
    float level_factor() const { return shape.level_factor_; }
    uint8_t final_order() const { return shape.final_order_; }
    const FilterSet& filter_set(uint32_t index) const { return shape.sets_[index]; }
};

inline ShapeView view(const CabinetShape& shape) { return {shape}; }

}  // namespace dsp::cabinet

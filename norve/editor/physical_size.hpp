// The editor window's size in physical pixels: its logical size times the zoom, each side
// rounded half away from zero and kept between 1 and 65535 pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "norve/gui/geometry.hpp"

namespace norve_editor {

struct PhysicalSize {
    uint32_t width = 1, height = 1;
    bool operator==(const PhysicalSize&) const = default;
};

inline PhysicalSize physical_size(norve_gui::Size logical, float zoom) {
    auto side = [&](float points) {
        double pixels = std::round(static_cast<double>(points) * zoom);  // half away from zero
        return pixels >= 1 && pixels < 65536 ? static_cast<uint32_t>(pixels) : 1u;
    };
    return {side(logical.width), side(logical.height)};
}

}  // namespace norve_editor

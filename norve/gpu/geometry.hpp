// Geometry of the GPU layer. Logical values use the toolkit's types (points, y down, sRGB
// colours with straight alpha); what is added here is physical: whole-pixel rectangles of
// the frame, the snapping of clips to pixel edges, and the viewport with its zoom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "norve/gui/geometry.hpp"

namespace norve_gpu {

using norve_gui::Color;
using norve_gui::Point;
using norve_gui::Rectangle;
using norve_gui::Size;
using norve_gui::Vector;

inline Rectangle scaled(const Rectangle& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

// Whole pixels of the frame, origin top-left.
struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
    bool empty() const { return width <= 0 || height <= 0; }
    PixelRect intersection(const PixelRect& o) const {
        int32_t l = std::max(x, o.x), t = std::max(y, o.y);
        int32_t r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
        return {l, t, std::max(r - l, 0), std::max(b - t, 0)};
    }
};

// The pixels a physical rectangle covers: edges rounded to the nearest pixel edge, the way
// the toolkit snaps clip rectangles, so two clips that share an edge never overlap.
inline PixelRect snap(const Rectangle& physical) {
    auto l = static_cast<int32_t>(std::lround(physical.x));
    auto t = static_cast<int32_t>(std::lround(physical.y));
    auto r = static_cast<int32_t>(std::lround(physical.x + physical.width));
    auto b = static_cast<int32_t>(std::lround(physical.y + physical.height));
    return {l, t, std::max(r - l, 0), std::max(b - t, 0)};
}

// Size of the frame in physical pixels and the zoom: physical pixels per logical point.
struct Viewport {
    uint32_t width = 0, height = 0;
    float scale = 1;
    bool operator==(const Viewport&) const = default;
};

}  // namespace norve_gpu

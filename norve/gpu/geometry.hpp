// Plain value types the GPU layer draws with: points, sizes and rectangles in logical
// points (y grows downwards), pixel rectangles in physical pixels of the frame, and
// colours as sRGB components with straight (not premultiplied) alpha, 0..1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace norve_gpu {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    Rect intersection(const Rect& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {l, t, std::max(r - l, 0.0f), std::max(b - t, 0.0f)};
    }
    Rect translated(Point d) const { return {x + d.x, y + d.y, width, height}; }
    Rect scaled(float s) const { return {x * s, y * s, width * s, height * s}; }
};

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

// The pixels a physical rectangle touches: edges rounded to the nearest pixel edge, the
// way the toolkit snaps clip rectangles, so two clips that share an edge never overlap.
inline PixelRect snap(const Rect& physical) {
    auto l = static_cast<int32_t>(std::lround(physical.x));
    auto t = static_cast<int32_t>(std::lround(physical.y));
    auto r = static_cast<int32_t>(std::lround(physical.right()));
    auto b = static_cast<int32_t>(std::lround(physical.bottom()));
    return {l, t, std::max(r - l, 0), std::max(b - t, 0)};
}

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
    Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
};

// Size of the frame in physical pixels and the zoom: physical pixels per logical point.
struct Viewport {
    uint32_t width = 0, height = 0;
    float scale = 1;
    bool operator==(const Viewport&) const = default;
};

}  // namespace norve_gpu

// Path drawings rasterised on the CPU with cairo, at the frame's physical scale, into images
// the renderer composites in draw order. Inside one drawing cairo antialiases and blends in
// sRGB; the image is premultiplied sRGB and converted to linear light when composited.
#pragma once

#include <cstdint>
#include <vector>

#include "norve/gpu/geometry.hpp"
#include "norve/gui/path.hpp"

namespace norve_gpu {

// A rasterised geometry: premultiplied sRGB in cairo's native ARGB32 words (B, G, R, A
// bytes on this little-endian machine), rows top to bottom.
struct PathImage {
    int32_t x = 0, y = 0;            // frame pixel of the image's top-left corner
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The frame pixels the image of the geometry covers (empty when nothing shows): the whole
// pixels it touches inside `visible`.
PixelRect image_area(const norve_gui::path::Geometry& geometry, Point origin, float scale, const PixelRect& visible);

// Draws the geometry placed at `origin` (physical pixels, may be fractional) at `scale`
// physical pixels per point. The image covers the whole pixels the geometry touches
// inside `visible` (so a huge drawing costs only what shows); the fractional part of the
// origin goes into the drawing, so edges land where they belong.
PathImage rasterize(const norve_gui::path::Geometry& geometry, Point origin, float scale, const PixelRect& visible);

}  // namespace norve_gpu

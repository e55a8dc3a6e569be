// Glyph coverage for renderers: FreeType rasterises one glyph of a registered face (or a
// built-in icon) at a physical pixel size into an 8-bit coverage mask. Outlines are drawn
// unhinted, so the mask has the same shape and advance, only finer, at every zoom.
//
// Threads: a rasteriser holds FreeType state of its own; give each rendering thread one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "norve/gui/font_registry.hpp"

namespace norve_gui::text {

struct Coverage {
    int width = 0;   // pixels; 0 x 0 for a blank glyph (a space)
    int height = 0;
    int left = 0;    // offset of the mask's left column from the pen position, pixels
    int top = 0;     // offset of the mask's top row above the baseline, pixels (y up)
    std::vector<uint8_t> alpha;  // width x height, rows top to bottom, 0..255
};

class GlyphRasterizer {
public:
    GlyphRasterizer();
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // The glyph `id` of `font` (a Glyph of a laid-out paragraph) at `pixel_size` physical
    // pixels (text size x scale). An unknown font or glyph gives an empty mask.
    Coverage rasterize(FontId font, uint32_t id, float pixel_size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace norve_gui::text

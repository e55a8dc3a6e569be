// Level meters and the thin frame every flat display carries.
//
// A meter shows one channel's linear peak as ten segments: input meters span -27 to +8 dB
// (so full scale lights seven), output meters -60 to 0 dB. A level that is not a number
// counts as silence. The widget draws only when the artwork scene does not draw meters;
// it takes no input and reports no component (the view that places it marks it).
#pragma once

#include "widgets/custom.hpp"

#include "norve/gui/path.hpp"

#include <string_view>

namespace displays {

// The telemetry meter channel of an artwork meter name ("input-left" 0, "input-right" 1,
// "output-left" 2, "output-right" 3); any other name is a broken layout invariant and
// stops the program with "Meter channel must be explicit".
uint32_t meter_channel(std::string_view name);

// How many of the ten segments a level lights.
int lit_segments(float level, uint8_t kind);

// Strokes the rounded frame of a w x h display into a geometry of that size.
void outline(norve_gui::path::Geometry& geometry, float w, float h);

struct Meter {
    using State = widgets::NoState;

    float level = 0;
    uint8_t kind = 0;  // 0 input, 1 output
    bool hidden = false;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

}  // namespace displays

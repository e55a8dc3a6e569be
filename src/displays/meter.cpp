// Meters: level to segments, the segments, and the shared display frame.
#include "displays/meter.hpp"

#include "widgets/pen.hpp"

#include "norve/core/fail.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace displays {

using namespace norve_gui;

// Maps meter names to channel numbers and draws a channel's level as a column of ten lit or dark
// segments. Meter::draw() gets the lit count from lit_segments() and picks the colour by kind,
// while outline() serves other displays.
uint32_t meter_channel(std::string_view name) {
    constexpr std::array<std::string_view, 4> names{"input-left", "input-right", "output-left", "output-right"};
    for (uint32_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    norve_core::fail("Meter channel must be explicit");
}

int lit_segments(float level, uint8_t kind) {
    // fmax, not max: a NaN level is silence rather than a NaN segment count.
    const float db = 20.0f * std::log10(std::fmax(level, 0.001f));
    const float fill = kind == 0 ? (db + 27.0f) / 35.0f : (db + 60.0f) / 60.0f;
    return int(std::floor(std::clamp(fill, 0.0f, 1.0f) * 10.0f));
}

void outline(path::Geometry& geometry, float w, float h) {
    path::Path frame;
    // Inset by half the stroke width so the 1 point line stays within the display.
    frame.rounded_rectangle({0.5f, 0.5f, w - 1, h - 1}, 5);
    geometry.stroke(std::move(frame), widgets::pen({0.53f, 0.59f, 0.61f, 0.5f}, 1));
}

SizeLengths Meter::lengths() const { return {Length::fixed(16), Length::fill()}; }

Node Meter::layout(const Limits& limits) const { return widgets::leaf(limits, lengths(), {16, 0}); }

void Meter::draw(Painter& painter, Rectangle b) const {
    if (hidden) return;
    const int lit = lit_segments(level, kind);
    const float m = b.height / 10;
    const Color on = kind == 0 ? Color{0.23f, 0.64f, 0.83f, 1} : Color{0.96f, 0.45f, 0.2f, 1};
    for (int i = 0; i < 10; ++i)
        painter.fill_quad(Quad{{b.x, b.y + b.height - (float(i) + 0.875f) * m, b.width, 0.75f * m}, {}, {}},
                          i < lit ? on : Color{0.08f, 0.11f, 0.12f, 1});
}

}  // namespace displays

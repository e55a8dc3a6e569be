// Strokes as the editor's drawings use them: solid, butt caps and mitre joins unless said.
#pragma once

#include "norve/gui/path.hpp"

namespace widgets {

// One degree in radians (pi / 180 in single precision), for the widgets' arcs.
inline constexpr float DEGREES = 0.0174532924f;

inline norve_gui::path::Stroke pen(norve_gui::Color colour, float width,
                                   norve_gui::path::LineCap cap = norve_gui::path::LineCap::Butt,
                                   norve_gui::path::LineJoin join = norve_gui::path::LineJoin::Miter) {
    norve_gui::path::Stroke s;
    s.paint = colour;
    s.width = width;
    s.cap = cap;
    s.join = join;
    return s;
}

}  // namespace widgets

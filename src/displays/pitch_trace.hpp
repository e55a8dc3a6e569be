// The tuner's plot of the last four seconds of detected pitch, in cents around the in-tune
// line (+25 at the top, -25 at the bottom, clamped): a tolerance band, a grid with labels,
// the trace (broken where the note changes or points are more than 0.05 s apart), and a
// marker for the current reading at the right edge. Takes no input.
#pragma once

#include "widgets/custom.hpp"

#include "norve/gui/path.hpp"

#include <optional>
#include <vector>

namespace displays {

struct TraceEntry {
    double age = 0;  // seconds before now
    int32_t note = 0;
    float cents = 0;
};

struct PitchTrace {
    using State = widgets::NoState;

    std::vector<TraceEntry> history;  // oldest first
    std::optional<float> current;     // cents of the current reading
    float tolerance = 3;

    // The y of a cents value in a plot h high.
    static float cents_y(float cents, float h);
    // The trace's strokes (one path per unbroken run of segments, with its colour), in a
    // frame w x h.
    std::vector<norve_gui::path::Geometry::StrokePath> trace(float w, float h) const;
    // The whole plot in a frame w x h, without the labels (text goes through the painter).
    norve_gui::path::Geometry plot(float w, float h) const;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

}  // namespace displays

// The side view of one cabinet path's speaker with its microphone, and the control that
// moves the microphone: a drag moves it toward the edge (down, Position) and away from the
// speaker (right, Distance), the wheel tilts it, a right-click puts all three back to their
// defaults. Every message is one batch of edits; a drag opens a gesture on Position and
// Distance together and every way out of it closes both exactly once (a press while a drag
// is still marked closes the old pair before opening a new one).
//
// Diagram units (u, v): u grows right, away from the speaker's front at u = 0; v grows down
// from the centre line toward the rims at v = +-6. Editor thread only.
#pragma once

#include "widgets/drag.hpp"

#include <array>
#include <string>

namespace displays {

// The Position plain value (0..3) for a microphone at v = x (0..6), through the
// breakpoints 0, 1.3, 3, 6.
float position_steps(float x);

// The fitted frame of a widget w x h: where diagram unit (0, 0) lies, the points per unit,
// and the right edge of the label column.
struct Drawing {
    float origin_x = 0;
    float origin_y = 0;
    float scale = 0;
    float label_x = 0;
    static Drawing fit(float w, float h);
    norve_gui::Point at(float u, float v) const { return {origin_x + u * scale, origin_y + v * scale}; }
};

// The wider of "CENTRE" and "EDGE" in PT Sans 11, measured once per process.
float label_width();

struct Grab {
    bool dragging = false;
    std::array<float, 2> cursor{};     // at the previous drag step
    std::array<float, 2> placement{};  // dragged (v, distance) in diagram units
    bool remembered = false;
    std::array<float, 2> remembered_cursor{};
    bool fine = false;
};

struct Placement {
    float x = 0;     // v of the microphone, 0..6
    float y = 0;     // distance from the speaker, 0..6
    float tilt = 0;  // radians, 0..pi/3
};

struct CabinetDiagram {
    using State = Grab;

    std::string side;  // "Left" or "Right"
    widgets::Target position;
    widgets::Target distance;
    widgets::Target tilt;
    bool enabled = true;

    Placement placement() const;
    // One batch of begin, set (clamped) and end for each pair, in order.
    static norve_editor::ParamMessage set(std::initializer_list<std::pair<widgets::Target, float>> pairs);
    // The microphone-frame point (a, b) in diagram units, for this placement.
    static std::array<float, 2> microphone_point(const Placement& p, float a, float b);

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle bounds) const;
    widgets::Reaction update(Grab& state, const norve_gui::Event& event, norve_gui::Rectangle bounds,
                             norve_gui::Cursor cursor) const;
    norve_gui::Interaction interaction(const Grab& state, norve_gui::Rectangle bounds, norve_gui::Cursor cursor) const;
};

}  // namespace displays

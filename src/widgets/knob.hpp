// The rotary control of every continuous parameter.
//
// A left drag moves the value (240 points of vertical movement for the full range, 1,800
// with Shift; the drag is incremental, so turning back after an end moves at once), the
// wheel and the keys step it (0.01, Shift 0.001), a right-click resets it. Alt at the press
// (or at the right-click) acts on the knob's stereo-spread twin instead, and Alt held over a
// knob with a twin announces the width help, which is withdrawn exactly once. The knob
// reports its face and its hit circle as layout components, hidden or not, and draws a
// fallback face of disks when the artwork scene does not draw it. Editor thread only.
#pragma once

#include "widgets/drag.hpp"

#include <optional>

namespace widgets {

// What the face shows: the value (nominally 0..1), how lit it is (0..1), the signed stereo
// spread when the twin is shown as an arc, and whether the ring of 136 ticks is drawn.
struct KnobFace {
    std::optional<float> arc;
    float value = 0;
    float glow = 0;
    bool ring = false;
    bool operator==(const KnobFace&) const = default;
};

// One filled circle as a single quad.
void disk(norve_gui::Painter& painter, norve_gui::Color colour, float cx, float cy, float r);

// The angle of a normalised position in radians: 225 - 270 t degrees (0 lower left, 1 lower
// right), converted in single precision.
float knob_angle(float t);

struct Knob {
    using State = Drag;

    std::optional<Target> twin;
    KnobFace face;
    Target control;
    bool large = false;
    bool enabled = true;
    bool hidden = false;

    float radius() const { return large ? 26.0f : 20.0f; }

    // Begin, set (clamped to 0..1) and end for one control, as one batch.
    static norve_editor::ParamMessage set(const Target& control, float v) { return one_shot(control, v); }

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle bounds) const;
    Reaction update(Drag& state, const norve_gui::Event& event, norve_gui::Rectangle bounds, norve_gui::Cursor cursor) const;
    norve_gui::Interaction interaction(const Drag& state, norve_gui::Rectangle bounds, norve_gui::Cursor cursor) const;
};

}  // namespace widgets

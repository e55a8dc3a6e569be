// The horizontal control of a parameter: the knob's gestures turned sideways, without a
// twin or width help (Alt is ignored). The thumb travels max(w - 29, 1) points, from x + 4
// to x + w - 25, and a drag moves the value by the same distance (1,800 points with Shift),
// so the thumb stays under the cursor. The hover area is the bounds widened by 3 points on
// both sides, its right edge exclusive. Editor thread only.
#pragma once

#include "widgets/drag.hpp"

namespace widgets {

// One filled rounded rectangle as a single quad.
void slab(norve_gui::Painter& painter, norve_gui::Rectangle bounds, norve_gui::Color colour, float radius);

struct Slider {
    using State = Drag;

    Target control;
    float shown = 0;  // the value drawn, nominally 0..1
    bool lit = false;
    bool enabled = true;
    bool hidden = false;

    static norve_editor::ParamMessage set(const Slider& slider, float v) { return one_shot(slider.control, v); }
    // The thumb's rectangle for these layout bounds.
    norve_gui::Rectangle thumb(norve_gui::Rectangle bounds) const;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle bounds) const;
    Reaction update(Drag& state, const norve_gui::Event& event, norve_gui::Rectangle bounds, norve_gui::Cursor cursor) const;
    norve_gui::Interaction interaction(const Drag& state, norve_gui::Rectangle bounds, norve_gui::Cursor cursor) const;
};

}  // namespace widgets

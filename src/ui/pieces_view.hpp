// The view pieces as elements: a carousel slot dot, an interface-size button, a settings
// text that follows live state, and a cabinet placement row. Built from the data of
// pieces.hpp with the view kit, identically for the drawing and the measuring renderer.
#pragma once

#include "ui/kit.hpp"
#include "ui/pieces.hpp"

namespace ui {

Element slot_dot_button(size_t slot, uint32_t effect);
Element interface_size_button(uint16_t percent, uint16_t current);
// A text of that font and size, line height 16, marked (id, "value", "live-text").
Element live_text(std::string id, std::string text, norve_gui::Color colour, norve_gui::text::Font font, float size);

// One Position, Distance or Tilt row of a cabinet path: label, slider, value.
struct PlacementRow {
    uint32_t id = 0;
    std::string_view label;
    SliderFace face;          // the row's own parameter's live flag, the shown value
    double shown_plain = 0;   // the plain value of the shown parameter
    float default_value = 0;  // normalised default of the row's parameter
};
Element placement_row(const PlacementRow& row, bool over_artwork);

}  // namespace ui

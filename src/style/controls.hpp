// The shared looks of the editor's buttons and drop-down lists. Every style here is a
// function of the button's status, so hover, press and disabled looks come from one place.
//
// Recurring colours: light text (0.83, 0.86, 0.87), grey (0.53, 0.59, 0.61), accent orange
// (0.96, 0.45, 0.2), hover fill (0.14, 0.16, 0.17), list background (0.11, 0.125, 0.135).
// A disabled control is drawn at alpha 0.35.
#pragma once

#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/pick_list.hpp"

namespace style {

inline constexpr norve_gui::Color LIGHT_TEXT{0.83f, 0.86f, 0.87f, 1};
inline constexpr norve_gui::Color GREY{0.53f, 0.59f, 0.61f, 1};
inline constexpr norve_gui::Color ACCENT{0.96f, 0.45f, 0.2f, 1};
inline constexpr norve_gui::Color HOVER_FILL{0.14f, 0.16f, 0.17f, 1};
inline constexpr norve_gui::Color LIST_BACKGROUND{0.11f, 0.125f, 0.135f, 1};
inline constexpr float DISABLED_ALPHA = 0.35f;

// The hover fill while hovered or pressed, none otherwise.
std::optional<norve_gui::Color> hover_fill(norve_gui::ButtonStatus status);

// The open list of a drop-down choice (parameter selectors, device pickers).
norve_gui::PickMenuStyle menu();

// Text buttons with a thin rounded outline. The fields are named because callers hold both
// a fade and a selection flag and the two are easily swapped.
struct Outlined {
    float fade = 1;         // alpha factor 0..1 of a transition; 1 outside one
    bool selected = false;  // the outline in the accent colour
};
norve_gui::ButtonStyle outlined_faded(Outlined look, norve_gui::ButtonStatus status);
norve_gui::ButtonStyleFn outlined_faded(Outlined look);

// Round icon buttons (radius 18: round up to 36 points high) with a hover fill only.
norve_gui::ButtonStyle power_button(norve_gui::ButtonStatus status);

// The toolkit's plain button look in every status.
norve_gui::ButtonStyle unchanging(norve_gui::ButtonStatus status);

}  // namespace style

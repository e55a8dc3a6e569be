/*
 * Builds the looks of buttons and drop-down lists out of the shared colours. hover_fill supplies
 * the background of the two button looks that react to the pointer, so both highlight alike.
 */
#include "style/controls.hpp"

namespace style {

using norve_gui::ButtonStatus;
using norve_gui::ButtonStyle;
using norve_gui::Color;
using norve_gui::Radius;

std::optional<Color> hover_fill(ButtonStatus status) {
    if (status == ButtonStatus::Hovered || status == ButtonStatus::Pressed) return HOVER_FILL;
    return std::nullopt;
}

norve_gui::PickMenuStyle menu() {
    norve_gui::PickMenuStyle s;
    s.background = LIST_BACKGROUND;
    s.border = {GREY.with_alpha(0.4f), 1, Radius::all(5)};
    s.text_color = LIGHT_TEXT;
    s.hovered_text_color = ACCENT;
    s.hovered_background = {0.18f, 0.2f, 0.21f, 1};
    s.shadow = {{0, 0, 0, 0.3f}, {0, 3}, 8};
    return s;
}

ButtonStyle outlined_faded(Outlined look, ButtonStatus status) {
    float enabled = status == ButtonStatus::Disabled ? DISABLED_ALPHA : 1.0f;
    // Fade and disabled dimming multiply: a disabled button at fade 0.5 has text alpha 0.175, and
    // its unselected outline half of that, 0.0875. The hover fill does not fade.
    float alpha = look.fade * enabled;
    ButtonStyle s;
    s.background = hover_fill(status);
    s.text_color = LIGHT_TEXT.with_alpha(alpha);
    s.border.width = 1;
    s.border.radius = Radius::all(5);
    s.border.color = look.selected ? ACCENT.with_alpha(alpha) : GREY.with_alpha(0.5f * alpha);
    return s;
}

norve_gui::ButtonStyleFn outlined_faded(Outlined look) {
    // Captures the look by value, so the returned function outlives the caller's Outlined and
    // keeps the fade it was made with.
    return [look](ButtonStatus status) { return outlined_faded(look, status); };
}

ButtonStyle power_button(ButtonStatus status) {
    ButtonStyle s;
    s.background = hover_fill(status);
    s.border = {Color::transparent(), 0, Radius::all(18)};
    return s;
}

ButtonStyle unchanging(ButtonStatus) { return ButtonStyle{}; }

}  // namespace style

/*
 * Follows one press from button down to release and derives the button's status from it; Button
 * passes in the event, bounds and cursor and acts on the results.
 */
#include "norve/gui/widgets/button.hpp"

namespace norve_gui {

bool button_update(ButtonState& state, const Event& event, const Rectangle& bounds, Cursor cursor, bool enabled,
                   bool captured, bool& capture) {
    // An event that arrives while disabled drops a held press, so its release publishes nothing
    // even if the button is enabled again by then.
    if (!enabled) {
        state.pressed = false;
        return false;
    }
    if (auto* press = as<mouse::ButtonPressed>(event)) {
        if (press->button == MouseButton::Left && !captured && cursor.is_over(bounds)) {
            state.pressed = true;
            capture = true;
        }
        return false;
    }
    if (auto* release = as<mouse::ButtonReleased>(event)) {
        if (release->button != MouseButton::Left || !state.pressed) return false;
        state.pressed = false;
        // A release outside is captured too, since it ends this button's press.
        capture = true;
        return cursor.is_over(bounds);
    }
    // Losing the window ends a press without publishing.
    if (as<window::Unfocused>(event) || as<window::Closed>(event)) state.pressed = false;
    return false;
}

ButtonStatus button_status(const ButtonState& state, const Rectangle& bounds, Cursor cursor, bool enabled) {
    if (!enabled) return ButtonStatus::Disabled;
    bool over = cursor.is_over(bounds);
    // A held press dragged off the button gives Active, and Pressed again once the cursor returns.
    if (state.pressed && over) return ButtonStatus::Pressed;
    return over ? ButtonStatus::Hovered : ButtonStatus::Active;
}

}  // namespace norve_gui

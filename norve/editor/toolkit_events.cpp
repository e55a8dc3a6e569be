/*
 * Turns each window event into the toolkit events that bring the toolkit up to date. translate()
 * dispatches on the event's type; where the event carries modifiers or a position, a change in
 * them is put into the list first, so the toolkit knows both before it sees the press, key or
 * wheel step. The remembered pointer position and modifiers decide whether such a change is
 * needed, so one ToolkitEvents must see a window's events in order. Lookup tables map keys,
 * buttons and pointer shapes between the two sides.
 */
#include "norve/editor/toolkit_events.hpp"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <iterator>

namespace norve_editor {

namespace {

using norve_gui::NamedKey;

struct Named {
    uint32_t keysym;
    NamedKey key;
};

// Consulted before the typed text, so Space, Return and Tab become named keys although they also
// produce characters. Keypad variants share the key of their main counterpart, and XK_ISO_Left_Tab
// is what Shift+Tab commonly yields.
constexpr Named named_keys[] = {
    {XK_Return, NamedKey::Enter},        {XK_KP_Enter, NamedKey::Enter},      {XK_Escape, NamedKey::Escape},
    {XK_Tab, NamedKey::Tab},             {XK_ISO_Left_Tab, NamedKey::Tab},    {XK_space, NamedKey::Space},
    {XK_BackSpace, NamedKey::Backspace}, {XK_Delete, NamedKey::Delete},       {XK_KP_Delete, NamedKey::Delete},
    {XK_Up, NamedKey::ArrowUp},          {XK_KP_Up, NamedKey::ArrowUp},       {XK_Down, NamedKey::ArrowDown},
    {XK_KP_Down, NamedKey::ArrowDown},   {XK_Left, NamedKey::ArrowLeft},      {XK_KP_Left, NamedKey::ArrowLeft},
    {XK_Right, NamedKey::ArrowRight},    {XK_KP_Right, NamedKey::ArrowRight}, {XK_Home, NamedKey::Home},
    {XK_KP_Home, NamedKey::Home},        {XK_End, NamedKey::End},             {XK_KP_End, NamedKey::End},
    {XK_Prior, NamedKey::PageUp},        {XK_KP_Prior, NamedKey::PageUp},     {XK_Next, NamedKey::PageDown},
    {XK_KP_Next, NamedKey::PageDown},    {XK_Shift_L, NamedKey::Shift},       {XK_Shift_R, NamedKey::Shift},
    {XK_Alt_L, NamedKey::Alt},           {XK_Alt_R, NamedKey::Alt},           {XK_Control_L, NamedKey::Control},
    {XK_Control_R, NamedKey::Control},
};

struct Buttons {
    Button window;
    norve_gui::MouseButton toolkit;
};

constexpr Buttons buttons[] = {
    {Button::Left, norve_gui::MouseButton::Left},     {Button::Right, norve_gui::MouseButton::Right},
    {Button::Middle, norve_gui::MouseButton::Middle}, {Button::Back, norve_gui::MouseButton::Back},
    {Button::Forward, norve_gui::MouseButton::Forward},
};

// Null for a button the toolkit has no counterpart for, such as Button::Other; translate() then
// drops the event.
const norve_gui::MouseButton* toolkit_button(Button b) {
    auto found = std::find_if(std::begin(buttons), std::end(buttons), [b](const Buttons& e) { return e.window == b; });
    return found == std::end(buttons) ? nullptr : &found->toolkit;
}

struct Shapes {
    norve_gui::Interaction interaction;
    PointerShape shape;
};

// An interaction not listed here falls back to the default pointer.
constexpr Shapes shapes[] = {
    {norve_gui::Interaction::Pointer, PointerShape::Pointer},
    {norve_gui::Interaction::Grab, PointerShape::Grab},
    {norve_gui::Interaction::Grabbing, PointerShape::Grabbing},
    {norve_gui::Interaction::Text, PointerShape::Text},
};

// The toolkit's order is shift, alt, control. These are positional booleans, so swapping two would
// still compile and exchange the modifiers. The window's Mod4 flag is not passed on.
norve_gui::Modifiers toolkit_modifiers(const Modifiers& m) { return {m.shift, m.alt, m.control}; }

}  // namespace

norve_gui::Key toolkit_key(uint32_t keysym, const std::string& text) {
    for (const Named& n : named_keys)
        if (n.keysym == keysym) return norve_gui::Key::of(n.key);
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) return norve_gui::Key::of(text);
    // A key that types nothing printable here (a release, or with Control held) is still
    // known by the character on its cap, so shortcuts can match it.
    char cap[8] = {};
    // The returned size counts the terminating NUL, so more than 1 means at least one byte of
    // text; 0 means no character and -1 a buffer too small. With Control+C the text arrives empty
    // and XK_c gives "c" here.
    if (xkb_keysym_to_utf8(keysym, cap, sizeof cap) > 1 && static_cast<unsigned char>(cap[0]) >= 0x20 && cap[0] != 0x7f)
        return norve_gui::Key::of(std::string(cap));
    return {};
}

PointerShape pointer_shape(norve_gui::Interaction interaction) {
    for (const Shapes& s : shapes)
        if (s.interaction == interaction) return s.shape;
    return PointerShape::Default;
}

// Emits a move only when the position is new or unknown. After a move to (10, 20), a press at (10,
// 20) adds nothing, while a press at (12, 20) is preceded by a move. The exact float comparison
// works because the stored values are copies of earlier event positions.
void ToolkitEvents::move_to(float x, float y, std::vector<norve_gui::Event>& out) {
    if (placed_ && x == x_ && y == y_) return;
    placed_ = true;
    x_ = x;
    y_ = y;
    out.emplace_back(norve_gui::mouse::Event(norve_gui::mouse::CursorMoved{{x, y}}));
}

void ToolkitEvents::modifiers(const Modifiers& m, std::vector<norve_gui::Event>& out) {
    // Compared in the toolkit's form, so a change of the Mod4 flag alone produces no event.
    norve_gui::Modifiers now = toolkit_modifiers(m);
    if (now == modifiers_) return;
    modifiers_ = now;
    out.emplace_back(norve_gui::keyboard::Event(norve_gui::keyboard::ModifiersChanged{now}));
}

std::vector<norve_gui::Event> ToolkitEvents::translate(const WindowEvent& event) {
    namespace mouse = norve_gui::mouse;
    namespace keyboard = norve_gui::keyboard;
    namespace window = norve_gui::window;
    std::vector<norve_gui::Event> out;
    // A type without a branch leaves the list empty.
    auto visit = [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, PointerMoved>) {
            modifiers(e.modifiers, out);
            move_to(e.x, e.y, out);
        } else if constexpr (std::is_same_v<T, PointerEntered>) {
            modifiers(e.modifiers, out);
            out.emplace_back(mouse::Event(mouse::CursorEntered{}));
            placed_ = false;  // the toolkit forgot the cursor when it left
            move_to(e.x, e.y, out);
        } else if constexpr (std::is_same_v<T, PointerLeft>) {
            // Forgetting the place makes the next position count as new, even if the pointer
            // returns to the same spot.
            placed_ = false;
            out.emplace_back(mouse::Event(mouse::CursorLeft{}));
        } else if constexpr (std::is_same_v<T, ButtonPressed> || std::is_same_v<T, ButtonReleased>) {
            const norve_gui::MouseButton* button = toolkit_button(e.button);
            // Leaves before modifiers and position are recorded, so an unmapped button has no
            // effect at all; the next event reports any change instead.
            if (button == nullptr) return;
            modifiers(e.modifiers, out);
            move_to(e.x, e.y, out);
            if constexpr (std::is_same_v<T, ButtonPressed>) out.emplace_back(mouse::Event(mouse::ButtonPressed{*button}));
            else out.emplace_back(mouse::Event(mouse::ButtonReleased{*button}));
        } else if constexpr (std::is_same_v<T, WheelScrolled>) {
            modifiers(e.modifiers, out);
            // x and y are scroll steps here, not a position, so no cursor move is derived from
            // them.
            out.emplace_back(mouse::Event(mouse::WheelScrolled{{norve_gui::ScrollDelta::Unit::Lines, e.x, e.y}}));
        } else if constexpr (std::is_same_v<T, KeyPressed>) {
            modifiers(e.modifiers, out);
            // modifiers_ was brought up to date by the call above, so the key and the preceding
            // change agree. The text is passed on beside the key, since a named key such as Space
            // also types a character.
            out.emplace_back(keyboard::Event(keyboard::KeyPressed{toolkit_key(e.keysym, e.text), modifiers_, e.text}));
        } else if constexpr (std::is_same_v<T, KeyReleased>) {
            modifiers(e.modifiers, out);
            // A release carries no text, so the key is found from its keysym alone, by name or by
            // the character it stands for.
            out.emplace_back(keyboard::Event(keyboard::KeyReleased{toolkit_key(e.keysym, {}), modifiers_}));
        } else if constexpr (std::is_same_v<T, FocusChanged>) {
            if (e.focused) out.emplace_back(window::Event(window::Focused{}));
            else out.emplace_back(window::Event(window::Unfocused{}));
        } else if constexpr (std::is_same_v<T, Resized>) {
            out.emplace_back(window::Event(window::Resized{{static_cast<float>(e.width), static_cast<float>(e.height)}}));
        } else if constexpr (std::is_same_v<T, CloseRequested>) {
            out.emplace_back(window::Event(window::Closed{}));
        }
        // Exposed asks only for a frame, which the host draws; clipboard answers go to
        // whoever asked for them.
    };
    std::visit(visit, event);
    return out;
}

}  // namespace norve_editor

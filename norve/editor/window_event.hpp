// What a window reports, in the window's physical pixels (the editor host divides by its
// scale to get logical points). Plain values, one alternative per kind of input.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace norve_editor {

struct Modifiers {
    bool shift = false, control = false, alt = false, logo = false;
    bool operator==(const Modifiers&) const = default;
};

enum class Button : uint8_t { Left, Middle, Right, Back, Forward, Other };

// Pointer events carry the modifiers held at the time, so a modifier pressed or released
// while the window had no key focus is caught up with at the next move.
struct PointerMoved { float x = 0, y = 0; Modifiers modifiers; };
struct PointerEntered { float x = 0, y = 0; Modifiers modifiers; };
struct PointerLeft {};
struct ButtonPressed { Button button = Button::Left; float x = 0, y = 0; Modifiers modifiers; };
struct ButtonReleased { Button button = Button::Left; float x = 0, y = 0; Modifiers modifiers; };
// Wheel steps in lines; positive y scrolls up (away from the user), positive x right.
struct WheelScrolled { float x = 0, y = 0; Modifiers modifiers; };
// A key's modifiers are those held after it: pressing Alt reports Alt held, releasing it
// reports it let go.
struct KeyPressed {
    uint32_t keysym = 0;    // XKB keysym of the key with the current modifiers
    std::string text;       // UTF-8 the key types, empty for keys that type nothing
    Modifiers modifiers;
};
struct KeyReleased { uint32_t keysym = 0; Modifiers modifiers; };
struct FocusChanged { bool focused = false; };
struct Exposed {};
struct Resized { uint32_t width = 0, height = 0; };
struct CloseRequested {};
// The answer to Window::request_clipboard: the CLIPBOARD's text, empty when none.
struct ClipboardText { std::string text; };

using WindowEvent = std::variant<PointerMoved, PointerEntered, PointerLeft, ButtonPressed, ButtonReleased,
                                 WheelScrolled, KeyPressed, KeyReleased, FocusChanged, Exposed, Resized,
                                 CloseRequested, ClipboardText>;

}  // namespace norve_editor

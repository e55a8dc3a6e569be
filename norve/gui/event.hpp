// Input that the toolkit delivers to widgets: pointer, keyboard and window events, plain values.
// Pointer positions are logical points of the window (the zoom is undone before delivery), so
// widgets compare them with their layout bounds directly.
#pragma once

#include "norve/gui/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace norve_gui {

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool operator==(const Modifiers&) const = default;
};

enum class MouseButton { Left, Right, Middle, Back, Forward };

// The wheel reports whole lines (a notched wheel) or pixels (a touch pad); widgets that
// step a value by the wheel treat the two differently, so the unit is kept.
struct ScrollDelta {
    enum class Unit { Lines, Pixels };
    Unit unit = Unit::Lines;
    float x = 0;
    float y = 0;
    bool operator==(const ScrollDelta&) const = default;
};

namespace mouse {
struct CursorMoved { Point position; bool operator==(const CursorMoved&) const = default; };
struct CursorEntered { bool operator==(const CursorEntered&) const = default; };
struct CursorLeft { bool operator==(const CursorLeft&) const = default; };
struct ButtonPressed { MouseButton button = MouseButton::Left; bool operator==(const ButtonPressed&) const = default; };
struct ButtonReleased { MouseButton button = MouseButton::Left; bool operator==(const ButtonReleased&) const = default; };
struct WheelScrolled { ScrollDelta delta; bool operator==(const WheelScrolled&) const = default; };
using Event = std::variant<CursorMoved, CursorEntered, CursorLeft, ButtonPressed, ButtonReleased, WheelScrolled>;
}  // namespace mouse

// Keys that widgets react to by name; every other key arrives as Character (its text in
// the current layout) or Unidentified.
enum class NamedKey {
    Enter, Escape, Tab, Space, Backspace, Delete, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Home, End, PageUp, PageDown, Shift, Alt, Control,
};

struct Key {
    enum class Kind { Named, Character, Unidentified };
    Kind kind = Kind::Unidentified;
    NamedKey named = NamedKey::Escape;  // meaningful when kind is Named
    std::string character;              // meaningful when kind is Character
    bool operator==(const Key&) const = default;
    static Key of(NamedKey n) { return {Kind::Named, n, {}}; }
    static Key of(std::string c) { return {Kind::Character, NamedKey::Escape, std::move(c)}; }
    bool is(NamedKey n) const { return kind == Kind::Named && named == n; }
};

namespace keyboard {
// text: what the key types (empty for keys that type nothing).
struct KeyPressed { Key key; Modifiers modifiers; std::string text; bool operator==(const KeyPressed&) const = default; };
struct KeyReleased { Key key; Modifiers modifiers; bool operator==(const KeyReleased&) const = default; };
struct ModifiersChanged { Modifiers modifiers; bool operator==(const ModifiersChanged&) const = default; };
using Event = std::variant<KeyPressed, KeyReleased, ModifiersChanged>;
}  // namespace keyboard

namespace window {
struct Closed { bool operator==(const Closed&) const = default; };
struct Focused { bool operator==(const Focused&) const = default; };
struct Unfocused { bool operator==(const Unfocused&) const = default; };
// Sent once per frame before drawing; now is the frame's instant in seconds of the loop's
// clock, so animations advance by time and not by frame count.
struct RedrawRequested { double now = 0; bool operator==(const RedrawRequested&) const = default; };
struct Resized { Size size; bool operator==(const Resized&) const = default; };
using Event = std::variant<Closed, Focused, Unfocused, RedrawRequested, Resized>;
}  // namespace window

using Event = std::variant<mouse::Event, keyboard::Event, window::Event>;

// Helpers that keep widget code free of nested visits.
template <class T>
const T* as(const Event& e) {
    if constexpr (std::is_constructible_v<mouse::Event, T>) {
        auto* m = std::get_if<mouse::Event>(&e);
        return m ? std::get_if<T>(m) : nullptr;
    } else if constexpr (std::is_constructible_v<keyboard::Event, T>) {
        auto* k = std::get_if<keyboard::Event>(&e);
        return k ? std::get_if<T>(k) : nullptr;
    } else {
        auto* w = std::get_if<window::Event>(&e);
        return w ? std::get_if<T>(w) : nullptr;
    }
}

// Whether an earlier widget took the event. Every base widget still sees a captured event
// (a drag must end even when the release lands on another control); a widget that only
// starts something checks this first.
enum class Status { Ignored, Captured };

inline Status merge(Status a, Status b) {
    return a == Status::Captured || b == Status::Captured ? Status::Captured : Status::Ignored;
}

// Where the pointer is. Unavailable when it is outside the window or covered by something
// that took it (an upper stack layer, an open overlay): nothing below may show hover then.
struct Cursor {
    std::optional<Point> point;
    static Cursor available(Point p) { return {p}; }
    static Cursor unavailable() { return {}; }
    bool is_over(const Rectangle& r) const { return point && contains(r, *point); }
    bool operator==(const Cursor&) const = default;
};

// The pointer shape a widget asks for while the cursor is over it; None leaves the choice
// to whatever lies below.
enum class Interaction { None, Idle, Pointer, Grab, Grabbing, Text, Crosshair, NotAllowed, ResizeVertical, ResizeHorizontal };

}  // namespace norve_gui

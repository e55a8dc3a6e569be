// The slider: gestures, components and the fallback track and thumb.
#include "widgets/slider.hpp"

#include "widgets/knob.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace widgets {

using namespace norve_gui;

namespace {

// The 29 is the thumb's 21 plus a margin of 4 at each end, so a width of 129 leaves 100 points to
// move in. The minimum of 1 keeps the distance positive on a very narrow slider, as update also
// uses it as the drag's full range.
float travel(float w) { return std::fmax(w - 29.0f, 1.0f); }
float middle(Rectangle b) { return (b.y + b.height / 2 - 5.5f) + 5.5f; }
// Reaches 3 points past each end. The right and bottom edges are excluded, and a coordinate that
// is not a number fails the comparisons. The hit component has to describe the same rectangle.
bool over(Rectangle b, Point p) { return b.x - 3 <= p.x && p.x < b.x + b.width + 3 && b.y <= p.y && p.y < b.y + b.height; }

void end_everything(Drag& d, Reaction& r) {
    d.focus = d.fine = false;
    d.cursor.reset();
    finish_drag(d, r, false);
}

}  // namespace

void slab(Painter& painter, Rectangle bounds, Color colour, float radius) {
    painter.fill_quad(Quad{bounds, Border{Color::transparent(), 0, Radius::all(radius)}, {}}, colour);
}

Rectangle Slider::thumb(Rectangle b) const {
    float s = std::fmin(std::fmax(shown, 0.0f), 1.0f);  // not a number shows at the left end
    // At value 1 the left edge is at width - 25, so the thumb's right edge stops 4 points before
    // the end of the track.
    return {b.x + 4 + s * travel(b.width), middle(b) - 5.5f, 21, 11};
}

SizeLengths Slider::lengths() const { return {Length::fill(), Length::fixed(22)}; }

Node Slider::layout(const Limits& limits) const { return leaf(limits, lengths(), {0, 22}); }

std::vector<layout::Component> Slider::components(Rectangle b) const {
    layout::Component face(fmt::format("parameter.{}.slider", control.id), "slider", "aluminum-thumb");
    face.parameter = control.id;
    // The whole track's width at the thumb's height, not the thumb alone; the value in the control
    // state tells where the thumb is.
    face.bounds = {b.x, b.y + b.height / 2 - 5.5f, b.width, 11};
    face.control_state = layout::ControlState{shown, lit ? 1.0f : 0.0f, 0, 0};
    layout::Component hit(fmt::format("parameter.{}.hit", control.id), "interaction", "rect");
    hit.parameter = control.id;
    hit.bounds = {b.x - 3, b.y, b.width + 6, b.height};
    return {std::move(face), std::move(hit)};
}

// Pointer first, then the gate, then Shift, then the gesture: the remembered pointer stays current
// for ignored events too, and the step already reflects a Shift that arrives with this very key.
Reaction Slider::update(Drag& d, const Event& event, Rectangle b, Cursor cursor) const {
    Reaction r;
    if (as<mouse::CursorLeft>(event)) d.cursor.reset();
    else if (auto* moved = as<mouse::CursorMoved>(event)) d.cursor = moved->position;
    // The last reported move outranks the cursor passed in, which counts only while no position is
    // remembered.
    if (d.cursor) cursor = Cursor::available(*d.cursor);
    const bool hovered = cursor.point && over(b, *cursor.point);

    switch (gate(event, enabled)) {
    case Gate::End: end_everything(d, r); return r;
    case Gate::Ignore: return r;
    case Gate::Handle: break;
    }
    if (auto* k = std::get_if<keyboard::Event>(&event)) d.fine = std::visit([](const auto& e) { return e.modifiers.shift; }, *k);
    const float step = d.fine ? 0.001f : 0.01f;

    if (auto* pressed = as<mouse::ButtonPressed>(event)) {
        if (pressed->button == MouseButton::Left) {
            d.focus = hovered;
            // The drag is given the pointer's x but not the bounds, so a press cannot make the
            // thumb jump to the pointer.
            if (hovered) start_drag(d, control, cursor.point->x, r);
        } else if (pressed->button == MouseButton::Right && hovered && !d.dragging) {
            // Resets are refused during a drag, so that one edit is not sent in the middle of
            // another.
            send_edit(r, set(*this, control.default_value));
        }
    } else if (as<mouse::CursorMoved>(event)) {
        if (d.dragging && cursor.point) {
            float x = cursor.point->x;
            // Dividing by the thumb's own travel keeps it level with the pointer: at width 129, 10
            // points are 0.1 of the range and move the thumb 10 points. With Shift the same 10
            // points are about 0.006.
            drag_by(d, x, x - d.last, d.fine ? 1800.0f : travel(b.width), r);
        }
    } else if (auto* released = as<mouse::ButtonReleased>(event)) {
        if (released->button == MouseButton::Left) finish_drag(d, r, true);
    } else if (auto* wheel = as<mouse::WheelScrolled>(event)) {
        // The wheel needs the pointer over the slider but no focus; the keys below need focus but
        // no pointer.
        if (hovered && !d.dragging) send_edit(r, set(*this, control.value + step * wheel_lines(wheel->delta)));
    } else if (auto* key = as<keyboard::KeyPressed>(event)) {
        if (key->key.is(NamedKey::Escape) && d.dragging) {
            finish_drag(d, r, true);
        } else if (d.focus && !d.dragging) {
            // A key that yields no value sends no edit.
            if (auto v = key_value(key->key, control.value, step)) send_edit(r, set(*this, *v));
        }
    }
    return r;
}

Interaction Slider::interaction(const Drag& d, Rectangle b, Cursor cursor) const {
    if (!enabled) return Interaction::None;
    // Tested before the position, so the grabbing hand stays while a drag runs beyond the slider's
    // edge.
    if (d.dragging) return Interaction::Grabbing;
    if (cursor.point && over(b, *cursor.point)) return Interaction::Grab;
    return Interaction::None;
}

void Slider::draw(Painter& p, Rectangle b) const {
    // Only the drawing stops here; components and update do not look at hidden.
    if (hidden) return;
    const float mid = middle(b);
    const Rectangle t = thumb(b);
    slab(p, {b.x, mid - 4, b.width, 8}, {0.06f, 0.068f, 0.074f, 1}, 4);
    slab(p, {b.x + 4, mid - 1, b.width - 8, 1}, {0.10f, 0.11f, 0.12f, 1}, 0.5f);
    // The shadow is 1 point wider than the thumb on each side and 2 lower, and has to be drawn
    // before it.
    slab(p, {t.x - 1, t.y + 2, 23, 11}, {0.075f, 0.085f, 0.09f, 1}, 6.5f);
    slab(p, t, lit ? Color{0.37f, 0.40f, 0.42f, 1} : Color{0.23f, 0.25f, 0.26f, 1}, 5.5f);
    // Inset by 1 point on every side, leaving the slab beneath visible as a rim.
    slab(p, {t.x + 1, t.y + 1, 19, 9}, lit ? Color{0.30f, 0.33f, 0.35f, 1} : Color{0.20f, 0.22f, 0.23f, 1}, 4.5f);
    disk(p, lit ? Color{0.05f, 0.055f, 0.06f, 1} : Color{0.16f, 0.18f, 0.19f, 1}, t.x + 10.5f, t.y + 5.5f, 1.7f);
}

}  // namespace widgets

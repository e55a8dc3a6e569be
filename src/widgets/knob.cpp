// The knob: its gesture handling, its components and its fallback face.
#include "widgets/knob.hpp"
#include "widgets/pen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace widgets {

using namespace norve_gui;

namespace {

Color rgb(float r, float g, float b) { return {r, g, b, 1}; }

// Clears the gesture and the help when the knob cannot take input any more.
void end_everything(const Knob& k, Drag& d, Reaction& r) {
    // The flag remembers that the help was announced, so the withdrawal is sent once and a second
    // call sends none.
    if (d.width_help) {
        r.sent.emplace_back(WidthHelp{k.control.id, false});
        d.width_help = false;
    }
    // The modifiers are forgotten too, since a key released while input is off may never be
    // reported here.
    d.focus = d.fine = d.spread = false;
    d.cursor.reset();
    finish_drag(d, r, false);
}

}  // namespace

// A square of side 2r whose corner radius is r is a circle.
void disk(Painter& painter, Color colour, float cx, float cy, float r) {
    painter.fill_quad(Quad{{cx - r, cy - r, 2 * r, 2 * r}, Border{Color::transparent(), 0, Radius::all(r)}, {}}, colour);
}

// Angles run counter-clockwise with y up: 0 gives 225 degrees, 0.5 gives 90 (the top) and 1 gives
// -45. Screen y grows downwards, so a caller has to subtract the sine.
float knob_angle(float t) { return (225.0f - 270.0f * t) * DEGREES; }

SizeLengths Knob::lengths() const { return {Length::fill(), Length::fixed(large ? 68.0f : 48.0f)}; }

Node Knob::layout(const Limits& limits) const {
    return leaf(limits, lengths(), {0, large ? 68.0f : 48.0f});
}

std::vector<layout::Component> Knob::components(Rectangle b) const {
    float R = radius();
    Point c = center(b);
    layout::Component knob(fmt::format("parameter.{}.knob", control.id), "knob", large ? "aluminum-ring" : "aluminum");
    knob.parameter = control.id;
    knob.bounds = {c.x - R, c.y - R, 2 * R, 2 * R};
    // The last number tells a spread of zero from no arc at all, as both put 0 in the third.
    knob.control_state = layout::ControlState{face.value, face.glow, face.arc.value_or(0.0f), face.arc ? 1.0f : 0.0f};
    layout::Component hit(fmt::format("parameter.{}.hit", control.id), "interaction", "circle");
    hit.parameter = control.id;
    float h = 1.3f * R;
    // The square around the hit circle. Its corners do not react, because update and interaction
    // measure the distance from the centre; the factor 1.3 has to agree in all three.
    hit.bounds = {c.x - h, c.y - h, 2 * h, 2 * h};
    return {std::move(knob), std::move(hit)};
}

// The pointer is tracked before the gate, so the remembered position stays current even for events
// that are then ignored. Modifiers are read next, because the width help, the step and the choice
// of target below depend on them.
Reaction Knob::update(Drag& d, const Event& event, Rectangle b, Cursor cursor) const {
    Reaction r;
    if (as<mouse::CursorLeft>(event)) {
        d.cursor.reset();
        // While this is set the knob does not count as hovered, even if the cursor passed in still
        // has a point; the next move clears it.
        d.outside = true;
    } else if (auto* moved = as<mouse::CursorMoved>(event)) {
        d.cursor = moved->position;
        d.outside = false;
    }
    if (d.cursor) cursor = Cursor::available(*d.cursor);
    const float R = radius();
    const Point c = center(b);
    bool hovered = false;
    if (!d.outside && cursor.point) {
        float dist = std::hypot(cursor.point->x - c.x, cursor.point->y - c.y);
        hovered = dist <= 1.3f * R;  // false for NaN
    }

    switch (gate(event, enabled)) {
    case Gate::End: end_everything(*this, d, r); return r;
    case Gate::Ignore: return r;
    case Gate::Handle: break;
    }
    if (auto* k = std::get_if<keyboard::Event>(&event)) {
        Modifiers m = std::visit([](const auto& e) { return e.modifiers; }, *k);
        // Both are overwritten on every keyboard event that gets through the gate, so releasing a
        // modifier clears it without a case of its own.
        d.fine = m.shift;
        d.spread = m.alt;
    }
    if (twin && hovered && d.spread) {
        r.sent.emplace_back(WidthHelp{control.id, true});
        d.width_help = true;
    } else if (d.width_help) {
        r.sent.emplace_back(WidthHelp{control.id, false});
        d.width_help = false;
    }
    const float step = d.fine ? 0.001f : 0.01f;
    // Chosen anew for each event, but a drag hands its target over only at the press: drag_by is
    // given none, so Alt pressed or released halfway does not change what moves.
    const Target& acted = d.spread && twin ? *twin : control;

    if (auto* pressed = as<mouse::ButtonPressed>(event)) {
        if (pressed->button == MouseButton::Left) {
            d.focus = hovered;
            // Being hovered implies that there is a cursor point, so it can be read without
            // another check.
            if (hovered) start_drag(d, acted, cursor.point->y, r);
        } else if (pressed->button == MouseButton::Right && hovered && !d.dragging) {
            send_edit(r, set(acted, acted.default_value));
        }
    } else if (as<mouse::CursorMoved>(event)) {
        if (d.dragging && cursor.point) {
            float y = cursor.point->y;
            // Screen y grows downwards, so last - y makes an upward move positive: from 100 to 88
            // is 12 points, which is 0.05 of the range, or about 0.007 with Shift. Hovering is not
            // asked for, so the drag goes on outside the circle.
            drag_by(d, y, d.last - y, d.fine ? 1800.0f : 240.0f, r);
        }
    } else if (auto* released = as<mouse::ButtonReleased>(event)) {
        if (released->button == MouseButton::Left) finish_drag(d, r, true);
    } else if (auto* wheel = as<mouse::WheelScrolled>(event)) {
        if (hovered && !d.dragging) send_edit(r, set(acted, acted.value + step * wheel_lines(wheel->delta)));
    } else if (auto* key = as<keyboard::KeyPressed>(event)) {
        // Escape has to be tried before the stepping keys, which are ignored during a drag.
        if (key->key.is(NamedKey::Escape) && d.dragging) {
            finish_drag(d, r, true);
        } else if (d.focus && !d.dragging) {
            if (auto v = key_value(key->key, acted.value, step)) send_edit(r, set(acted, *v));
        }
    }
    return r;
}

Interaction Knob::interaction(const Drag& d, Rectangle b, Cursor cursor) const {
    if (!enabled) return Interaction::None;
    if (d.dragging) return Interaction::Grabbing;
    if (cursor.point) {
        Point c = center(b);
        if (std::hypot(cursor.point->x - c.x, cursor.point->y - c.y) <= 1.3f * radius()) return Interaction::Grab;
    }
    return Interaction::None;
}

void Knob::draw(Painter& p, Rectangle b) const {
    if (hidden) return;
    const float R = radius();
    const Point c = center(b);
    const float g = face.glow;
    // A face value that is not a number shows as 0 rather than putting the dot nowhere.
    const float v = std::fmin(std::fmax(face.value, 0.0f), 1.0f);
    auto at = [&](float r, float t) { float a = knob_angle(t); return Point{c.x + r * std::cos(a), c.y - r * std::sin(a)}; };

    disk(p, rgb(0.075f, 0.085f, 0.09f), c.x, c.y + 3, R + 2.5f);
    disk(p, rgb(0.23f + g * 0.14f, 0.25f + g * 0.15f, 0.26f + g * 0.16f), c.x, c.y, R);
    disk(p, rgb(0.20f + g * 0.10f, 0.22f + g * 0.11f, 0.23f + g * 0.12f), c.x, c.y, R - 2);
    if (face.ring) {
        for (int i = 0; i <= 135; ++i) {
            float t = float(i) / 135.0f;
            // Without v > 0 the first tick, whose t is 0, would light at value 0. At 0.5 the ticks
            // 0 to 67 are lit, as 67 / 135 is 0.496 and 68 / 135 is 0.504.
            bool lit = v > 0 && g > 0.5f && v >= t;
            Point q = at(1.22f * R, t);
            disk(p, lit ? rgb(0.96f, 0.45f, 0.2f) : rgb(0.21f, 0.24f, 0.25f), q.x, q.y, 0.046f * R);
        }
    }
    const float dot = 0.1067f * R;
    if (face.arc) {
        // The arc spreads equally to both sides of the value, so the sign is dropped.
        float s = std::fabs(*face.arc);
        float lo = std::clamp(v - s, 0.0f, 1.0f);
        float hi = std::fmin(v + s, 1.0f);
        float span = hi - lo;
        // One step per degree of the 270: value 0.5 with spread 0.25 spans 0.25 to 0.75, which
        // makes 135 steps and 136 disks. The minimum of 1 keeps an empty span from dividing by
        // zero.
        int n = std::max(int(std::ceil(270.0f * span)), 1);
        // The wide dark band is finished before the narrow light one starts; in a single pass each
        // dark disk would cover part of the light one before it.
        for (int pass = 0; pass < 2; ++pass) {
            Color colour = pass == 0 ? rgb(0.198f, 0.205f, 0.215f) : rgb(0.396f, 0.41f, 0.43f);
            float radius = pass == 0 ? dot : 0.72f * dot;
            for (int k = 0; k <= n; ++k) {
                Point q = at(0.77f * R, lo + float(k) * span / float(n));
                disk(p, colour, q.x, q.y, radius);
            }
        }
        Point q = at(0.77f * R, v);
        disk(p, rgb(0.05f, 0.055f, 0.06f), q.x, q.y, dot);
    } else {
        Point q = at(0.77f * R, v);
        // At full glow this reaches 0.05, 0.055, 0.06, the colour of the dot on an arc.
        disk(p, rgb(0.16f - g * 0.11f, 0.18f - g * 0.125f, 0.19f - g * 0.13f), q.x, q.y, dot);
    }
}

}  // namespace widgets

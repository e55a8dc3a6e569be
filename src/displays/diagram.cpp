// The cabinet microphone diagram: placement, fitting, gestures and drawing.
#include "displays/diagram.hpp"

#include "widgets/pen.hpp"

#include "norve/gui/path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace displays {

using namespace norve_gui;
using norve_editor::ParamEdit;
using norve_editor::ParamMessage;

namespace {

// Draws a speaker in side view with a movable microphone and turns mouse, wheel and key input into
// edits of three parameters. placement() converts the normalised parameter values to diagram
// units, and position_steps() inverts its uneven position scale when a drag writes back.
// Drawing::fit() supplies the scale that drawing, hit bounds and dragging share, so pointer travel
// matches what is on screen. Gesture state lives in the Grab passed to update(), whose dragging
// flag is set exactly while a Begin awaits its End.
constexpr float BREAKS[4] = {0, 1.3f, 3, 6};
// The width is the 5.4 units left of the speaker front plus 11.3 to its right, where an untilted
// microphone at full distance ends: 6 + 1 + 4.3.
constexpr float WIDTH_UNITS = 16.7f;
constexpr float HEIGHT_UNITS = 15.0981245f;
constexpr float LEFT_UNITS = 5.4f;
constexpr float TOP_UNITS = 6.25f;

// The microphone's outline in its own frame: (along the axis, across), one half.
constexpr std::array<std::array<float, 2>, 8> OUTLINE{{
    {0, 0.51f}, {0.12f, 0.63f}, {1.55f, 0.63f}, {1.8f, 0.5f}, {4.0f, 0.44f}, {4.0f, 0.41f}, {4.3f, 0.41f}, {4.3f, 0}}};

// Runs from the upper rim around the back to the lower rim, leaving the front side open; draw()
// relies on this order to stroke everything but the front.
constexpr std::array<std::array<float, 2>, 10> SPEAKER{{
    {0, -6}, {-0.3f, -6.25f}, {-4, -2}, {-4.9f, -2}, {-5.4f, -1.5f}, {-5.4f, 1.5f}, {-4.9f, 2}, {-4, 2}, {-0.3f, 6.25f}, {0, 6}}};

// Position and Distance edits go out through this in one message, so their gestures open and close
// together. Begin and End carry no value, hence the 0.
ParamMessage pair(ParamEdit::Kind kind, uint32_t a, uint32_t b) {
    return {ParamEdit{kind, a, 0}, ParamEdit{kind, b, 0}};
}

// Clears the fine and remembered-cursor state even when no drag is open. The End pair depends on
// the dragging flag, so a second call sends nothing more.
void end_everything(const CabinetDiagram& w, Grab& g, widgets::Reaction& r) {
    g.fine = false;
    g.remembered = false;
    if (g.dragging) {
        g.dragging = false;
        r.sent.emplace_back(pair(ParamEdit::Kind::End, w.position.id, w.distance.id));
        r.redraw = true;
    }
}

void send(widgets::Reaction& r, ParamMessage m) { widgets::send_edit(r, std::move(m)); }

}  // namespace

// Piecewise linear: each of the three spans between breakpoints counts as one step, however wide
// it is. For x = 2.15 the span is 1.3 to 3, giving 1 + 0.85 / 1.7 = 1.5. A breakpoint belongs to
// the span below it, which yields the same result from either side.
float position_steps(float x) {
    x = std::clamp(x, 0.0f, 6.0f);
    int i = x <= 1.3f ? 0 : x <= 3.0f ? 1 : 2;
    return float(i) + (x - BREAKS[i]) / (BREAKS[i + 1] - BREAKS[i]);
}

float label_width() {
    // The static initialiser measures text on the first call and later calls reuse the result,
    // which matters because each fit(), and so each drag step, asks for it.
    static const float width = [] {
        float w = 0;
        for (const char* label : {"CENTRE", "EDGE"}) {
            text::Text t;
            t.content = label;
            t.size = 11;
            t.line_height = text::LineHeight::relative(1.3f);
            t.wrapping = text::Wrapping::None;
            w = std::max(w, text::measure(t).width);
        }
        return w;
    }();
    return width;
}

// Takes the smaller of the scales that fit height and width, leaving a 1 point margin on the
// limiting axis, then centres labels and drawing as one group. With w = 400, h = 88 and labels 40
// wide, height limits: s = 86 / 15.1 = 5.7, slack is about 257, and the speaker's back starts 8
// points right of label_x.
Drawing Drawing::fit(float w, float h) {
    const float L = label_width();
    const float c = L + 8;
    const float first = (h - 2) / HEIGHT_UNITS;
    float m = std::min(first, (w - 2 - c) / WIDTH_UNITS);
    if (std::isnan(m)) m = first;
    // A widget too small for the margins and labels would give a negative scale and mirror the
    // drawing; at 0 it collapses to a point instead.
    const float s = std::max(m, 0.0f);
    const float slack = w - c - WIDTH_UNITS * s;
    return {c + slack / 2 + LEFT_UNITS * s, (h - HEIGHT_UNITS * s) / 2 + TOP_UNITS * s, s, L + slack / 2};
}

Placement CabinetDiagram::placement() const {
    float a = std::clamp(3 * position.value, 0.0f, 3.0f);
    // At a = 3 the floor would select a fourth span that has no end breakpoint, so the last index
    // is held at 2 and the fraction becomes 1. A value of 0.5 gives a = 1.5, i = 1 and x = 1.3 +
    // 0.5 * 1.7 = 2.15.
    int i = std::min(int(std::floor(a)), 2);
    float x = BREAKS[i] + (a - float(i)) * (BREAKS[i + 1] - BREAKS[i]);
    return {x, 6 * distance.value, tilt.value * 1.0471976f};
}

ParamMessage CabinetDiagram::set(std::initializer_list<std::pair<widgets::Target, float>> pairs) {
    ParamMessage m;
    for (const auto& [target, value] : pairs) {
        auto one = widgets::one_shot(target, value);
        m.edits.insert(m.edits.end(), one.edits.begin(), one.edits.end());
    }
    return m;
}

// Rotates (a, b) by the tilt, then moves it to the placement. Tilting swings the +b front corner
// toward the speaker, so shift pushes the whole microphone back until its nearest outline point is
// again 1 unit plus the distance from the front. At 60 degrees that point is (0.12, 0.63) and
// shift is 0.63 * 0.866 - 0.12 * 0.5 = 0.49.
std::array<float, 2> CabinetDiagram::microphone_point(const Placement& p, float a, float b) {
    const float c = std::cos(p.tilt), s = std::sin(p.tilt);
    float shift = 0;
    for (const auto& q : OUTLINE) shift = std::max(shift, q[1] * s - q[0] * c);
    return {a * c - b * s + p.y + 1 + shift, a * s + b * c + p.x};
}

SizeLengths CabinetDiagram::lengths() const { return {Length::fill(), Length::fixed(88)}; }

Node CabinetDiagram::layout(const Limits& limits) const { return widgets::leaf(limits, lengths(), {0, 88}); }

std::vector<layout::Component> CabinetDiagram::components(Rectangle b) const {
    const Drawing d = Drawing::fit(b.width, b.height);
    // The middle of the microphone's head, which spans 0 to 1.55 along the axis and 0.63 to each
    // side. The reported rectangle follows this centre but does not turn with the tilt.
    const auto head = microphone_point(placement(), 0.775f, 0);
    const Point c = d.at(head[0], head[1]);
    layout::Component mic(fmt::format("cab.{}.microphone", side), "interaction", "rect");
    const float w = 1.55f * d.scale, h = 1.26f * d.scale;
    mic.bounds = {b.x + c.x - w / 2, b.y + c.y - h / 2, w, h};
    mic.control_state = layout::ControlState{position.value, distance.value, tilt.value, enabled ? 1.0f : 0.0f};
    return {std::move(mic)};
}

widgets::Reaction CabinetDiagram::update(Grab& g, const Event& event, Rectangle b, Cursor cursor) const {
    widgets::Reaction r;
    if (as<mouse::CursorLeft>(event)) {
        g.remembered = false;
    } else if (auto* moved = as<mouse::CursorMoved>(event)) {
        g.remembered = true;
        g.remembered_cursor = {moved->position.x, moved->position.y};
    }
    // The position from the last move event takes precedence over the cursor passed in, until the
    // pointer leaves or the gate ends everything.
    if (g.remembered) cursor = Cursor::available({g.remembered_cursor[0], g.remembered_cursor[1]});
    const bool hovered = cursor.is_over(b);

    switch (widgets::gate(event, enabled)) {
    case widgets::Gate::End: end_everything(*this, g, r); return r;
    case widgets::Gate::Ignore: return r;
    case widgets::Gate::Handle: break;
    }
    if (auto* k = std::get_if<keyboard::Event>(&event)) {
        // Each keyboard event refreshes the fine flag, so pressing or releasing Shift during a
        // drag changes the speed from the next move on.
        g.fine = std::visit([](const auto& e) { return e.modifiers.shift; }, *k);
        auto* key = as<keyboard::KeyPressed>(event);
        // Escape closes the gesture but leaves the parameters where the drag put them.
        if (key && key->key.is(NamedKey::Escape) && g.dragging) {
            g.dragging = false;
            send(r, pair(ParamEdit::Kind::End, position.id, distance.id));
        }
        return r;
    }
    if (auto* pressed = as<mouse::ButtonPressed>(event)) {
        if (pressed->button == MouseButton::Left && hovered) {
            ParamMessage m;
            if (g.dragging) m = pair(ParamEdit::Kind::End, position.id, distance.id);  // the lost release
            auto begin = pair(ParamEdit::Kind::Begin, position.id, distance.id);
            m.edits.insert(m.edits.end(), begin.edits.begin(), begin.edits.end());
            Placement p = placement();
            g.dragging = true;
            g.cursor = {cursor.point->x, cursor.point->y};
            // The drag starts from the current placement and the press sends no value, so the
            // microphone does not jump to the pointer.
            g.placement = {p.x, p.y};
            send(r, std::move(m));
        } else if (pressed->button == MouseButton::Right && hovered && !g.dragging) {
            send(r, set({{position, position.default_value}, {distance, distance.default_value}, {tilt, tilt.default_value}}));
        }
    } else if (auto* moved = as<mouse::CursorMoved>(event)) {
        if (g.dragging) {
            // The tiny lower bound keeps the division below finite when the drawing has collapsed
            // to scale 0.
            const float s = std::max(Drawing::fit(b.width, b.height).scale, 1.1920929e-7f);
            // Converts points to diagram units, at 2/15 of the speed in fine mode. At scale 5.7, a
            // 10 point move is 1.75 units, or 0.23 with Shift.
            const float k = g.fine ? 0.13333334f / s : 1.0f / s;
            const float dx = moved->position.x - g.cursor[0], dy = moved->position.y - g.cursor[1];
            // The running placement is clamped at each step, so travel beyond a limit is dropped
            // and reversing the pointer moves the microphone at once.
            g.placement[0] = std::clamp(g.placement[0] + k * dy, 0.0f, 6.0f);
            g.placement[1] = std::clamp(g.placement[1] + k * dx, 0.0f, 6.0f);
            g.cursor = {moved->position.x, moved->position.y};
            send(r, {ParamEdit::set(position.id, double(position_steps(g.placement[0]) / 3.0f)),
                     ParamEdit::set(distance.id, double(g.placement[1] / 6.0f))});
        }
    } else if (auto* released = as<mouse::ButtonReleased>(event)) {
        // Hovering is not required: a drag may end outside the widget and must still close its
        // gesture.
        if (released->button == MouseButton::Left && g.dragging) {
            g.dragging = false;
            send(r, pair(ParamEdit::Kind::End, position.id, distance.id));
        }
    } else if (auto* wheel = as<mouse::WheelScrolled>(event)) {
        // One wheel line changes the tilt by 0.01, which is 0.6 degrees of the 60 degree range, or
        // 0.06 degrees with Shift.
        if (hovered && !g.dragging)
            send(r, set({{tilt, tilt.value + widgets::wheel_lines(wheel->delta) * (g.fine ? 0.001f : 0.01f)}}));
    }
    return r;
}

Interaction CabinetDiagram::interaction(const Grab& g, Rectangle b, Cursor cursor) const {
    if (!enabled) return Interaction::None;
    // Tested before the hover so that the grabbing cursor stays when a drag leaves the bounds.
    if (g.dragging) return Interaction::Grabbing;
    return cursor.is_over(b) ? Interaction::Grab : Interaction::None;
}

void CabinetDiagram::draw(Painter& painter, Rectangle b) const {
    const Drawing d = Drawing::fit(b.width, b.height);
    const Color dark{0.2f, 0.24f, 0.27f, 1};
    auto line = [](float a) { return Color{0.53f, 0.59f, 0.61f, a}; };
    auto at = [&](float u, float v) { return d.at(u, v); };

    path::Geometry g;
    g.size = {b.width, b.height};
    path::Path body;
    for (size_t i = 0; i < SPEAKER.size(); ++i) {
        Point p = at(SPEAKER[i][0], SPEAKER[i][1]);
        i == 0 ? body.move_to(p) : body.line_to(p);
    }
    // Copied before the close: the fill needs the closed shape, while the stroke must not draw a
    // line across the speaker's front.
    path::Path open_outline = body;
    body.close();
    g.fill(body, {dark});
    g.stroke(open_outline, widgets::pen(line(0.8f), 1));

    path::Path cone;
    cone.move_to(at(0, -6)).line_to(at(-3.2f, -1.3f)).line_to(at(-3.2f, 1.3f)).line_to(at(0, 6)).close();
    g.fill(cone, {path::LinearGradient{at(-3.2f, -6), at(0, 6), {{0, dark}, {0.5f, {0.32f, 0.37f, 0.40f, 1}}, {1, dark}}}});
    path::Path edges;
    edges.move_to(at(0, -6)).line_to(at(-3.2f, -1.3f)).move_to(at(0, 6)).line_to(at(-3.2f, 1.3f));
    g.stroke(edges, widgets::pen(line(1), 1.2f));
    path::Path cap;
    cap.move_to(at(-3.2f, -1.3f)).quadratic_to(at(-2, 0), at(-3.2f, 1.3f));
    g.fill(cap, {dark});
    g.stroke(cap, widgets::pen(line(1), 1.2f));
    path::Path axis;
    // Starts at the tip of the cap, since the curve with control point u = -2 reaches only u =
    // -2.6, and ends at the drawing's right limit.
    axis.move_to(at(-2.6f, 0)).line_to(at(11.3f, 0));
    path::Stroke dashed = widgets::pen(line(0.6f), 0.8f);
    dashed.dash = {3, 4};
    g.stroke(axis, dashed);
    painter.draw_geometry(g, {b.x, b.y});
    for (auto [label, row] : {std::pair{"CENTRE", 0.0f}, std::pair{"EDGE", 6.0f}}) {
        text::Text t;
        t.content = label;
        t.size = 11;
        t.line_height = text::LineHeight::relative(1.2f);
        t.wrapping = text::Wrapping::None;
        text::Paragraph para(t);
        Size sz = para.min_bounds();
        painter.fill_paragraph(para, {b.x + d.label_x - sz.width, b.y + d.origin_y + row * d.scale - sz.height / 2}, line(1));
    }

    // The microphone over the labels, which it meets only when the drawing has collapsed.
    g.ops.clear();

    const float a = enabled ? 1.0f : 0.5f;
    const Placement p = placement();
    // Builds a closed shape from the first count outline points, out along the -b side and back
    // along the +b side. Eight points give the whole microphone and three give just its head.
    auto mic = [&](size_t count) {
        path::Path shape;
        for (size_t i = 0; i < count; ++i) {
            auto q = microphone_point(p, OUTLINE[i][0], -OUTLINE[i][1]);
            Point pt = at(q[0], q[1]);
            i == 0 ? shape.move_to(pt) : shape.line_to(pt);
        }
        for (size_t i = count; i-- > 0;) {
            auto q = microphone_point(p, OUTLINE[i][0], OUTLINE[i][1]);
            shape.line_to(at(q[0], q[1]));
        }
        return shape.close();
    };
    path::Path outline = mic(8);
    g.fill(outline, {Color{0.53f, 0.59f, 0.61f, a}});
    g.fill(mic(3), {Color{0.09f, 0.11f, 0.12f, a}});
    auto m0 = microphone_point(p, 1.55f, -0.63f), m1 = microphone_point(p, 1.55f, 0.63f);
    path::Path grille;
    grille.move_to(at(m0[0], m0[1])).line_to(at(m1[0], m1[1]));
    g.stroke(grille, widgets::pen({0.83f, 0.86f, 0.87f, a}, 1));
    // Stroked last so that the head's dark fill does not cover the inner half of the outline.
    g.stroke(outline, widgets::pen({0.83f, 0.86f, 0.87f, a}, 1));
    painter.draw_geometry(g, {b.x, b.y});
}

}  // namespace displays

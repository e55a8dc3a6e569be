// Panel widgets: the field's holes, the rolling text and the button faces.
#include "widgets/panel.hpp"

#include "widgets/knob.hpp"
#include "widgets/pen.hpp"

#include <algorithm>
#include <cmath>

namespace widgets {

using namespace norve_gui;

Point first_leaf(Layout layout) {
    while (layout.child_count() > 0) layout = layout.child(0);
    return center(layout.bounds());
}

std::vector<Point> knob_centers(Layout layout) {
    // Repeats through any depth of single wrappers until a node has several children or none. A
    // wrapper around a row of three knobs gives three points.
    if (layout.child_count() == 1) return knob_centers(layout.child(0));
    if (layout.child_count() == 0) return {center(layout.bounds())};
    std::vector<Point> out;
    for (size_t i = 0; i < layout.child_count(); ++i) out.push_back(first_leaf(layout.child(i)));
    return out;
}

path::Geometry field_panel(float w, float h, Color colour, const std::vector<Point>& holes) {
    path::Geometry g;
    g.size = {w, h};
    // The inset is half of the 1.5 outline, so the stroke stays inside the frame.
    const Rectangle inner{0.75f, 0.75f, w - 1.5f, h - 1.5f};
    path::Path fill;
    // The corner radius is held to half the shorter side: a panel 16 high gets 7.25 instead of 10.
    fill.rounded_rectangle(inner, std::min({(h - 1.5f) / 2, (w - 1.5f) / 2, 10.0f}));
    for (Point c : holes) fill.circle(c, 23.3f);
    // Even-odd filling is what turns the circles into holes, as a point in the rectangle and one
    // circle is crossed twice. Where two circles overlap it would fill again, so centres need to
    // be at least 46.6 apart.
    g.fill(std::move(fill), {Color{colour.r, colour.g, colour.b, colour.a * 0.1f}, path::FillRule::EvenOdd});
    path::Path outline;
    outline.rounded_rectangle(inner, 10);
    g.stroke(std::move(outline), pen(colour, 1.5f));
    return g;
}

SizeLengths Rolling::lengths() const { return {Length::fixed(width), Length::fixed(line_height)}; }
Node Rolling::layout(const Limits& limits) const { return leaf(limits, lengths(), {width, line_height}); }

void Rolling::draw(Painter& painter, Rectangle b) const {
    // Both lines leave the box as they roll; the clip hides whatever lies outside it.
    ClipScope clip(painter, b);
    auto paint = [&](const std::string& content, float y) {
        text::Text t;
        t.content = content;
        t.font = font;
        t.size = size;
        t.line_height = text::LineHeight::absolute(line_height);
        t.bounds = {b.width, b.height};
        painter.fill_paragraph(text::Paragraph(t), {b.x, y}, colour);
    };
    // The two texts stay exactly one line apart. With progress 0.25, direction 1 and a line of 18,
    // the outgoing one is 4.5 below its place and the incoming one 13.5 above it; at progress 1
    // the incoming one is in place.
    paint(outgoing, b.y + progress * direction * line_height);
    paint(incoming, b.y + (progress - 1) * direction * line_height);
}

path::Geometry PowerIcon::drawing() const {
    path::Geometry geo;
    geo.size = {22, 22};
    const Point c{11, 11};
    path::Path symbol;
    // With y down the top is at -90 degrees, so this leaves a gap of 80 degrees centred there for
    // the stem.
    symbol.arc(c, 6.5f, -50 * DEGREES, 230 * DEGREES);
    symbol.move_to({c.x, c.y - 8}).line_to({c.x, c.y - 1.2f});
    const float g = glow;
    if (g > 0) {
        struct Layer { float width; float alpha; };
        // Three strokes of the same path, from wide and faint to narrow and stronger, add up to a
        // soft halo that fades with the glow.
        for (Layer l : {Layer{6.5f, 0.035f}, Layer{4, 0.06f}, Layer{2.5f, 0.12f}})
            geo.stroke(symbol, pen({0.96f, 0.45f, 0.2f, l.alpha * g}, l.width, path::LineCap::Round));
    }
    const float a = 0.35f + 0.45f * presence;
    // The glow takes the colour from grey to the halo's orange and closes the rest of the way to
    // full opacity: presence 1 gives 0.8, and with glow 0.5 that becomes 0.9.
    geo.stroke(symbol, pen({0.53f + 0.43f * g, 0.59f - 0.14f * g, 0.61f - 0.41f * g, a + (1 - a) * g}, 1.5f, path::LineCap::Round));
    return geo;
}

SizeLengths PowerIcon::lengths() const { return {Length::fixed(22), Length::fixed(22)}; }
Node PowerIcon::layout(const Limits& limits) const { return leaf(limits, lengths(), {22, 22}); }
void PowerIcon::draw(Painter& painter, Rectangle b) const { painter.draw_geometry(drawing(), {b.x, b.y}); }

SizeLengths Dot::lengths() const { return {Length::fixed(10), Length::fixed(10)}; }
Node Dot::layout(const Limits& limits) const { return leaf(limits, lengths(), {10, 10}); }
void Dot::draw(Painter& painter, Rectangle b) const {
    // A filled dot carries its colour inside with a faint grey ring; an empty one carries it in
    // the ring.
    const Color ring = filled ? Color{0.53f, 0.59f, 0.61f, 0.3f} : colour;
    painter.fill_quad(Quad{{b.x, b.y, 10, 10}, Border{ring, 1.2f, Radius::all(5)}, {}}, filled ? colour : Color::transparent());
}

SizeLengths InfoIcon::lengths() const { return {Length::fixed(13), Length::fixed(13)}; }
Node InfoIcon::layout(const Limits& limits) const { return leaf(limits, lengths(), {13, 13}); }
void InfoIcon::draw(Painter& painter, Rectangle b) const {
    const Color grey{0.53f, 0.59f, 0.61f, 1};
    const Point c = center(b);
    painter.fill_quad(Quad{{c.x - 6.5f, c.y - 6.5f, 13, 13}, Border{grey, 1.1f, Radius::all(6.5f)}, {}}, Color::transparent());
    disk(painter, grey, c.x, c.y - 3, 0.8f);
    painter.fill_quad(Quad{{c.x - 0.6f, c.y - 0.7f, 1.2f, 4.2f}, {}, {}}, grey);
}

}  // namespace widgets

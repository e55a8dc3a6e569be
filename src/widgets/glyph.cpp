// The icon drawings, one table row per kind.
#include "widgets/glyph.hpp"

#include "widgets/pen.hpp"

#include <cmath>

namespace widgets {

using namespace norve_gui;
using path::LineCap;
using path::LineJoin;

namespace {

// Builds paths in glyph units around the centre.
struct Units {
    Point c;
    float u;
    // At size 16 a square box has its centre at (8, 8) and u is 0.8, so (5, -5) lands at (12, 4).
    Point at(float x, float y) const { return {c.x + x * u, c.y + y * u}; }
    // The first point starts the path and the later ones extend it; closed gives the last corner a
    // join instead of two caps.
    path::Path polyline(std::initializer_list<std::array<float, 2>> points, bool closed = false) const {
        path::Path p;
        bool first = true;
        for (auto [x, y] : points) {
            first ? p.move_to(at(x, y)) : p.line_to(at(x, y));
            first = false;
        }
        if (closed) p.close();
        return p;
    }
};

}  // namespace

Size Glyph::box() const {
    // At size / 20 a unit, Pulse gets a box 30 units wide for points that reach 14 either side of
    // the centre, and Link gets 32.
    float w = kind == GlyphKind::Pulse ? size * 1.5f : kind == GlyphKind::Link ? size * 1.6f : size;
    return {w, size};
}

SizeLengths Glyph::lengths() const { return {Length::fixed(box().width), Length::fixed(box().height)}; }

Node Glyph::layout(const Limits& limits) const { return leaf(limits, lengths(), box()); }

path::Geometry Glyph::drawing() const {
    path::Geometry g;
    g.size = box();
    // The unit comes from size, not from the box's width, so a wide glyph gains room at the sides
    // without being stretched.
    const Units k{{g.size.width / 2, g.size.height / 2}, size / 20};
    auto line = [&](float width, LineCap cap = LineCap::Round) { return pen(colour, width, cap, LineJoin::Round); };
    auto stroke = [&](path::Path p, float width = 1.6f) { g.stroke(std::move(p), line(width)); };
    switch (kind) {
    case GlyphKind::Previous: stroke(k.polyline({{2.5f, -5}, {-2.5f, 0}, {2.5f, 5}}), 2.0f); break;
    case GlyphKind::Next: stroke(k.polyline({{-2.5f, -5}, {2.5f, 0}, {-2.5f, 5}}), 2.0f); break;
    case GlyphKind::Plus:
        stroke(k.polyline({{0, -6}, {0, 6}}), 2.0f);
        stroke(k.polyline({{-6, 0}, {6, 0}}), 2.0f);
        break;
    case GlyphKind::Save:
        stroke(k.polyline({{-7, 2}, {-7, 7}, {7, 7}, {7, 2}}));
        stroke(k.polyline({{0, -7}, {0, 3}}));
        stroke(k.polyline({{-4, -1}, {0, 3}, {4, -1}}));
        break;
    case GlyphKind::Folder:
        stroke(k.polyline({{-8, -4}, {-3.5f, -4}, {-1.5f, -1.5f}, {8, -1.5f}, {8, 6}, {-8, 6}}, true));
        break;
    case GlyphKind::Cog: {
        path::Path ring;
        ring.circle(k.c, 5 * k.u);
        stroke(ring);
        path::Path spokes;
        for (int i = 0; i < 6; ++i) {
            float a = float(i * 60) * DEGREES;
            spokes.move_to(k.at(6 * std::cos(a), 6 * std::sin(a))).line_to(k.at(8.6f * std::cos(a), 8.6f * std::sin(a)));
        }
        // Butt caps end the spokes at 6 and 8.6 units; round ones would add 1.2 points at each
        // end. At size 16 the ring's outer edge is 5 * 0.8 + 0.8 = 4.8 points out, just where the
        // spokes begin.
        g.stroke(spokes, line(2.4f, LineCap::Butt));
        break;
    }
    case GlyphKind::Download:
        stroke(k.polyline({{0, -7}, {0, 2.5f}}), 2.0f);
        stroke(k.polyline({{-4.5f, -2}, {0, 2.5f}, {4.5f, -2}}), 2.0f);
        stroke(k.polyline({{-6.5f, 6.5f}, {6.5f, 6.5f}}), 2.0f);
        break;
    case GlyphKind::Close:
        stroke(k.polyline({{-5, -5}, {5, 5}}));
        stroke(k.polyline({{5, -5}, {-5, 5}}));
        break;
    case GlyphKind::Pulse: stroke(k.polyline({{-14, 2}, {-6.5f, 2}, {-2.5f, -8.5f}, {2.5f, 8}, {6, 2}, {14, 2}})); break;
    case GlyphKind::Metronome:
        stroke(k.polyline({{-3, -8.5f}, {3, -8.5f}, {7, 8.5f}, {-7, 8.5f}}, true));
        stroke(k.polyline({{0, 4}, {8.5f, -9}}));
        break;
    case GlyphKind::Play:
    case GlyphKind::Stop: {
        path::Path shape = kind == GlyphKind::Play ? k.polyline({{-5, -7}, {7, 0}, {-5, 7}}, true)
                                                   : k.polyline({{-6.5f, -6.5f}, {6.5f, -6.5f}, {6.5f, 6.5f}, {-6.5f, 6.5f}}, true);
        // The fill has to come before the stroke, which moves the shape away. The round-joined
        // outline softens the corners and adds 0.8 points all round.
        g.fill(shape, {colour});
        stroke(std::move(shape));
        break;
    }
    case GlyphKind::Fork: {
        path::Path prongs;
        // The curve is lowest halfway along, at (-3.5 + 0 + 0 - 3.5) / 8 = -0.875 units, so the
        // handle below starts at -0.9 to meet it.
        prongs.move_to(k.at(-3.2f, -9.5f)).line_to(k.at(-3.2f, -3.5f)).bezier_to(k.at(-3.2f, 0), k.at(3.2f, 0), k.at(3.2f, -3.5f)).line_to(k.at(3.2f, -9.5f));
        stroke(std::move(prongs));
        stroke(k.polyline({{0, -0.9f}, {0, 9.5f}}));
        break;
    }
    case GlyphKind::Link: {
        path::Path left;
        // With y down, -90 degrees is the top. Running on to -270 passes -180, the left side; the
        // right half runs to 90 through 0 instead, so both halves bulge outwards.
        left.move_to(k.at(-2.5f, -6)).line_to(k.at(-8, -6)).arc(k.at(-8, 0), 6 * k.u, -90 * DEGREES, -270 * DEGREES).line_to(k.at(-2.5f, 6));
        path::Path right;
        right.move_to(k.at(2.5f, -6)).line_to(k.at(8, -6)).arc(k.at(8, 0), 6 * k.u, -90 * DEGREES, 90 * DEGREES).line_to(k.at(2.5f, 6));
        stroke(std::move(left));
        stroke(std::move(right));
        stroke(k.polyline({{-5, 0}, {5, 0}}));
        break;
    }
    }
    return g;
}

// The frame's origin goes to the top left of the bounds, so larger bounds do not centre the glyph.
void Glyph::draw(Painter& painter, Rectangle b) const { painter.draw_geometry(drawing(), {b.x, b.y}); }

}  // namespace widgets

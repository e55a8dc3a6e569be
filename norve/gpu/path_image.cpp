/*
 * Draws path geometry with cairo into a pixel buffer that covers only its visible part. image_area
 * finds that rectangle in frame pixels; rasterize lays a cairo surface over a buffer of that size,
 * maps geometry units to its pixels and passes the operations to draw_ops. That replays them in
 * order, so later ones paint over earlier ones, and calls itself for sub-frames.
 */
#include "norve/gpu/path_image.hpp"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace norve_gpu {

using namespace norve_gui::path;

namespace {

void trace(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const PathSegment& s : path.segments) {
        // The order of the angles decides an arc's direction, because cairo_arc raises an end
        // below the start by full turns: from 0 to -90 degrees it would sweep 270 degrees, where
        // the negative variant draws the quarter. Either one first adds a straight line from the
        // current point, if there is one.
        switch (s.kind) {
        case PathSegment::Kind::Move: cairo_move_to(cr, s.p.x, s.p.y); break;
        case PathSegment::Kind::Line: cairo_line_to(cr, s.p.x, s.p.y); break;
        case PathSegment::Kind::Arc:
            // y points down, so cairo's positive direction is already clockwise on screen.
            if (s.end >= s.start) cairo_arc(cr, s.p.x, s.p.y, s.radius, s.start, s.end);
            else cairo_arc_negative(cr, s.p.x, s.p.y, s.radius, s.start, s.end);
            break;
        case PathSegment::Kind::Cubic:
            cairo_curve_to(cr, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p.x, s.p.y);
            break;
        case PathSegment::Kind::Quadratic: {
            // cairo has only cubics: raise the degree (controls at 2/3 towards the quadratic one).
            double x0 = 0, y0 = 0;
            // Without a current point the curve starts at its own control point, which becomes the
            // first cubic control as well.
            if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
            else x0 = s.c1.x, y0 = s.c1.y;
            // For a start of (0,0), a control of (3,6) and an end of (6,0), the cubic controls
            // come out as (2,4) and (4,4).
            double ax = x0 + 2.0 / 3.0 * (s.c1.x - x0), ay = y0 + 2.0 / 3.0 * (s.c1.y - y0);
            double bx = s.p.x + 2.0 / 3.0 * (s.c1.x - s.p.x), by = s.p.y + 2.0 / 3.0 * (s.c1.y - s.p.y);
            cairo_curve_to(cr, ax, ay, bx, by, s.p.x, s.p.y);
            break;
        }
        case PathSegment::Kind::Close: cairo_close_path(cr); break;
        }
    }
}

// Sets the paint as cairo's source; the pattern (if any) is released by cairo with the source.
void set_paint(cairo_t* cr, const Paint& paint) {
    if (const auto* c = std::get_if<Color>(&paint)) {
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
        return;
    }
    const auto& g = std::get<LinearGradient>(paint);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    for (const ColorStop& s : g.stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    // cairo fixes the pattern to the transform in force here, so the gradient's points use the
    // same coordinates as the path, including inside a sub-frame.
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Both tables are indexed by the enum's numeric value, so their order must follow the order of the
// toolkit's enumerators.
constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};

void draw_ops(cairo_t* cr, const std::vector<Geometry::Op>& ops) {
    for (const Geometry::Op& op : ops) {
        if (const auto* f = std::get_if<Geometry::FillPath>(&op)) {
            trace(cr, f->path);
            set_paint(cr, f->fill.paint);
            cairo_set_fill_rule(cr, f->fill.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        } else if (const auto* s = std::get_if<Geometry::StrokePath>(&op)) {
            trace(cr, s->path);
            set_paint(cr, s->stroke.paint);
            cairo_set_line_width(cr, s->stroke.width);
            cairo_set_line_cap(cr, caps[static_cast<int>(s->stroke.cap)]);
            cairo_set_line_join(cr, joins[static_cast<int>(s->stroke.join)]);
            std::vector<double> dash(s->stroke.dash.begin(), s->stroke.dash.end());
            // An empty list turns dashing off, which also clears a pattern left by an earlier
            // stroke.
            cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), s->stroke.dash_offset);
            cairo_stroke(cr);
        } else {
            const auto& sub = std::get<Geometry::SubFrame>(op);
            // Saving and restoring confines the clip and the shift to this sub-frame. The clip is
            // set before the translation because its rectangle is in the parent's coordinates, and
            // it can only narrow the clip already in force.
            cairo_save(cr);
            cairo_rectangle(cr, sub.clip.x, sub.clip.y, sub.clip.width, sub.clip.height);
            cairo_clip(cr);
            cairo_translate(cr, sub.clip.x, sub.clip.y);
            draw_ops(cr, sub.ops);
            cairo_restore(cr);
        }
    }
}

}  // namespace

PixelRect image_area(const Geometry& geometry, Point origin, float scale, const PixelRect& visible) {
    if (geometry.ops.empty()) return {};
    // Edges go outwards so that partly covered pixels are included: an origin of 10.3 with width
    // 20 at scale 1.5 ends at 40.3, giving pixels 10 to 40, a width of 31.
    PixelRect touched{static_cast<int32_t>(std::floor(origin.x)), static_cast<int32_t>(std::floor(origin.y)), 0, 0};
    touched.width = static_cast<int32_t>(std::ceil(origin.x + geometry.size.width * scale)) - touched.x;
    touched.height = static_cast<int32_t>(std::ceil(origin.y + geometry.size.height * scale)) - touched.y;
    return touched.intersection(visible);
}

PathImage rasterize(const Geometry& geometry, Point origin, float scale, const PixelRect& visible) {
    PathImage image;
    PixelRect area = image_area(geometry, origin, scale, visible);
    if (area.empty()) return image;
    image.x = area.x;
    image.y = area.y;
    image.width = static_cast<uint32_t>(area.width);
    image.height = static_cast<uint32_t>(area.height);
    // cairo draws over whatever the buffer holds, so zeros make the untouched pixels transparent.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);

    int stride = static_cast<int>(image.width) * 4;  // ARGB32 rows need no padding
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
        static_cast<int>(image.height), stride);
    cairo_t* cr = cairo_create(surface);
    // The shift comes before the scale because it is in physical pixels. An origin of 10.3 with
    // the area starting at 10 shifts by 0.3; if the visible part starts at 25, the shift is -14.7
    // and the hidden columns fall outside the surface.
    cairo_translate(cr, origin.x - static_cast<float>(area.x), origin.y - static_cast<float>(area.y));
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, geometry.size.width, geometry.size.height);
    cairo_clip(cr);
    draw_ops(cr, geometry.ops);
    cairo_destroy(cr);
    // Flushing completes any pending drawing before the pixels are read. The surface only borrows
    // the vector's memory, so destroying it leaves the image intact.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace norve_gpu

/*
 * Every draw call passes through record(), which stamps the current translation, clip and layer
 * depth on a new entry; the call adds its own details and appends it. Push and pop calls change
 * only that shared state, so a scope marks just the entries made while it is open. Clips, layers
 * and translations are tracked separately, and each pop needs an earlier push of its own kind.
 */
#include "norve/gui/recording_painter.hpp"

#include "norve/core/fail.hpp"

namespace norve_gui {

// Sums the open translations afresh: (10, 0) then (5, 20) gives (15, 20).
Vector RecordingPainter::offset() const {
    Vector v;
    for (auto t : translations_) v = v + t;
    return v;
}

PaintRecord RecordingPainter::record(PaintRecord::Kind kind, Rectangle bounds, Color color) const {
    PaintRecord r;
    r.kind = kind;
    r.bounds = bounds + offset();
    r.color = color;
    // The last clip is enough, as push_clip has already narrowed it by the outer ones.
    if (!clips_.empty()) r.clip = clips_.back();
    r.layer = layer_;
    return r;
}

void RecordingPainter::fill_quad(const Quad& quad, Color background) {
    PaintRecord r = record(PaintRecord::Kind::Quad, quad.bounds, background);
    r.quad = quad;
    // The copied quad still has the caller's local bounds; overwriting them keeps both rectangles
    // in window coordinates.
    r.quad.bounds = r.bounds;
    records_.push_back(std::move(r));
}

void RecordingPainter::fill_paragraph(const text::Paragraph& paragraph, Point position, Color color) {
    // Takes the measured text size, not the box the paragraph was laid out in.
    Size s = paragraph.min_bounds();
    PaintRecord r = record(PaintRecord::Kind::Text, {position.x, position.y, s.width, s.height}, color);
    r.text = std::string(paragraph.text());
    records_.push_back(std::move(r));
}

void RecordingPainter::draw_image(const std::shared_ptr<const ImageData>& image, const Rectangle& bounds) {
    PaintRecord r = record(PaintRecord::Kind::Image, bounds, {});
    // A bare address: it tells which image was drawn but does not keep it alive.
    r.object = image.get();
    records_.push_back(std::move(r));
}

void RecordingPainter::draw_primitive(const Rectangle& bounds, const std::shared_ptr<const Primitive>& primitive) {
    PaintRecord r = record(PaintRecord::Kind::Primitive, bounds, {});
    r.object = primitive.get();
    records_.push_back(std::move(r));
}

void RecordingPainter::draw_geometry(const path::Geometry& geometry, Point position) {
    PaintRecord r = record(PaintRecord::Kind::Geometry,
                           {position.x, position.y, geometry.size.width, geometry.size.height}, {});
    r.object = &geometry;
    records_.push_back(std::move(r));
}

void RecordingPainter::push_clip(const Rectangle& bounds) {
    // Fixed in window coordinates now, so translations pushed later do not move an open clip.
    Rectangle absolute = bounds + offset();
    clips_.push_back(clips_.empty() ? absolute : intersection(clips_.back(), absolute));
}

// A pop without its push is a bug in a widget's draw; stop there rather than record a
// picture that no real painter would produce.
void RecordingPainter::pop_clip() {
    if (clips_.empty()) norve_core::fail("Unbalanced painter scope");
    clips_.pop_back();
}
void RecordingPainter::push_layer() { ++layer_; }
void RecordingPainter::pop_layer() {
    if (layer_ == 0) norve_core::fail("Unbalanced painter scope");
    --layer_;
}
// Affects later draws and clips only; existing entries already have their offset applied.
void RecordingPainter::push_translation(Vector translation) { translations_.push_back(translation); }
void RecordingPainter::pop_translation() {
    if (translations_.empty()) norve_core::fail("Unbalanced painter scope");
    translations_.pop_back();
}

}  // namespace norve_gui

// A painter that records every call instead of drawing: for tests, and for checking what a
// view paints without a GPU. Each record carries the rectangle in window coordinates (the
// translations applied), the colour, and the clip in force (the intersection of the open
// clips, or the whole plane when none is open), plus the layer depth.
#pragma once

#include "norve/gui/painter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norve_gui {

struct PaintRecord {
    enum class Kind { Quad, Text, Image, Primitive, Geometry };
    Kind kind = Kind::Quad;
    Rectangle bounds;
    Color color;
    std::optional<Rectangle> clip;
    int layer = 0;
    Quad quad;         // Quad: border, radius and shadow as given (bounds as recorded above)
    std::string text;  // Text: the paragraph's text
    const void* object = nullptr;  // Image, Primitive and Geometry: what was drawn (Geometry:
                                   // only valid during the draw call)
};

class RecordingPainter final : public Painter {
public:
    void fill_quad(const Quad& quad, Color background) override;
    void fill_paragraph(const text::Paragraph& paragraph, Point position, Color color) override;
    void draw_image(const std::shared_ptr<const ImageData>& image, const Rectangle& bounds) override;
    void draw_primitive(const Rectangle& bounds, const std::shared_ptr<const Primitive>& primitive) override;
    void draw_geometry(const path::Geometry& geometry, Point position) override;
    void push_clip(const Rectangle& bounds) override;
    void pop_clip() override;
    void push_layer() override;
    void pop_layer() override;
    void push_translation(Vector translation) override;
    void pop_translation() override;

    const std::vector<PaintRecord>& records() const { return records_; }
    // Whether every scope opened was closed again.
    bool balanced() const { return clips_.empty() && translations_.empty() && layer_ == 0; }

private:
    PaintRecord record(PaintRecord::Kind kind, Rectangle bounds, Color color) const;
    Vector offset() const;

    std::vector<PaintRecord> records_;
    std::vector<Rectangle> clips_;  // absolute, already intersected
    std::vector<Vector> translations_;
    int layer_ = 0;
};

}  // namespace norve_gui

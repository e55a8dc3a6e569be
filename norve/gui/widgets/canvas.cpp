// The canvas frame: path commands gathered into runs, texts laid out where they are drawn.
#include "norve/gui/widgets/canvas.hpp"

namespace norve_gui {

std::vector<path::Geometry::Op>& Frame::run() {
    if (items_.empty() || !std::holds_alternative<path::Geometry>(items_.back()))
        items_.emplace_back(path::Geometry{size_, {}});
    return std::get<path::Geometry>(items_.back()).ops;
}

void Frame::fill(path::Path path, path::Fill fill) {
    run().emplace_back(path::Geometry::FillPath{std::move(path), std::move(fill)});
}

void Frame::stroke(path::Path path, path::Stroke stroke) {
    run().emplace_back(path::Geometry::StrokePath{std::move(path), std::move(stroke)});
}

void Frame::fill_text(text::Text text, Point position, Color color) {
    items_.emplace_back(Label{text::Paragraph(std::move(text)), position, color, std::nullopt});
}

// The inner frame's runs become clipped sub-frames of this frame's runs; its texts move by
// the clip's corner and keep the clip, so the order of paths and texts survives.
void Frame::with_clip(Rectangle clip, const std::function<void(Frame&)>& draw) {
    Frame inner({clip.width, clip.height});
    draw(inner);
    const Vector corner{clip.x, clip.y};
    for (auto& item : inner.items_) {
        if (auto* drawing = std::get_if<path::Geometry>(&item)) {
            run().emplace_back(path::Geometry::SubFrame{clip, std::move(drawing->ops)});
        } else {
            Label label = std::move(std::get<Label>(item));
            label.position = label.position + corner;
            label.clip = intersection(clip, label.clip ? *label.clip + corner : clip);
            items_.emplace_back(std::move(label));
        }
    }
}

void Frame::paint(Painter& painter, Point position) const {
    const Rectangle bounds{position.x, position.y, size_.width, size_.height};
    const Vector offset{position.x, position.y};
    for (const auto& item : items_) {
        if (const auto* drawing = std::get_if<path::Geometry>(&item)) {
            painter.draw_geometry(*drawing, position);
            continue;
        }
        const Label& label = std::get<Label>(item);
        ClipScope cut(painter, label.clip ? intersection(bounds, *label.clip + offset) : bounds);
        painter.fill_paragraph(label.paragraph, label.position + offset, label.color);
    }
}

}  // namespace norve_gui

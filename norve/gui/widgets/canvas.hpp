// Canvas: a drawing of path commands and texts over the space it is given. Its program
// draws into a Frame of the widget's size each time the widget is drawn; the frame keeps
// the commands in order and paints them as path drawings (rasterised by the renderer at
// its zoom) with the texts laid out by the text engine between them, everything cut to
// the widget's bounds. A measuring pass lays it out the same and paints nothing visible.
// It takes no part in events.
#pragma once

#include "norve/gui/path.hpp"
#include "norve/gui/text.hpp"
#include "norve/gui/widgets/area.hpp"

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace norve_gui {

// Commands in the frame's own points, (0, 0) at its top-left corner, y down.
class Frame {
public:
    explicit Frame(Size size) : size_(size) {}
    Size size() const { return size_; }

    void fill(path::Path path, path::Fill fill);
    void stroke(path::Path path, path::Stroke stroke);
    // The text's top-left corner at `position`.
    void fill_text(text::Text text, Point position, Color color);
    // What `draw` puts into a frame of the clip's size lands at the clip's top-left corner
    // and is cut to the clip.
    void with_clip(Rectangle clip, const std::function<void(Frame&)>& draw);

    // Paints the commands with the frame's top-left corner at `position`: each run of path
    // commands as one path drawing, each text in its place in the order.
    void paint(Painter& painter, Point position) const;

private:
    struct Label {
        text::Paragraph paragraph;
        Point position;
        Color color;
        std::optional<Rectangle> clip;  // in frame points; the frame's own bounds always cut
    };
    std::vector<path::Geometry::Op>& run();

    Size size_;
    std::vector<std::variant<path::Geometry, Label>> items_;  // each geometry is one run of paths
};

using CanvasProgram = std::function<void(Frame&)>;

template <class Message>
class Canvas final : public Area<Message> {
public:
    explicit Canvas(CanvasProgram program) : Area<Message>(Length::fill(), Length::fill()), program_(std::move(program)) {}
    Canvas&& width(Length w) && { this->width_ = w; return std::move(*this); }
    Canvas&& height(Length h) && { this->height_ = h; return std::move(*this); }

    void draw(const Tree&, Painter& painter, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        Rectangle bounds = layout.bounds();
        Frame frame({bounds.width, bounds.height});
        program_(frame);
        frame.paint(painter, {bounds.x, bounds.y});
    }

private:
    CanvasProgram program_;
};

}  // namespace norve_gui

// Shader: shows a custom GPU primitive (a drawing with its own GL pipeline, such as the
// artwork scene or the scope trace) over the space it is given. Its program makes the
// primitive for the widget's bounds each time the widget is drawn; the GPU renderer
// prepares it before the frame pass and draws it in painter's order, keeping the
// primitive's pipeline once per renderer (norve/gpu/primitive.hpp). Other painters record
// or ignore it, so a measuring pass lays the widget out the same and draws nothing.
// It takes no part in events.
#pragma once

#include "norve/gui/widgets/area.hpp"

#include <functional>
#include <memory>

namespace norve_gui {

// The primitive to show in `bounds` (logical points of the window); null draws nothing.
using ShaderProgram = std::function<std::shared_ptr<const Primitive>(const Rectangle& bounds)>;

template <class Message>
class Shader final : public Area<Message> {
public:
    explicit Shader(ShaderProgram program) : Area<Message>(Length::fill(), Length::fill()), program_(std::move(program)) {}
    Shader&& width(Length w) && { this->width_ = w; return std::move(*this); }
    Shader&& height(Length h) && { this->height_ = h; return std::move(*this); }

    void draw(const Tree&, Painter& painter, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        Rectangle bounds = layout.bounds();
        if (auto primitive = program_(bounds)) painter.draw_primitive(bounds, primitive);
    }

private:
    ShaderProgram program_;
};

}  // namespace norve_gui

// Text: a paragraph laid out by the text engine. Its height is the number of lines times
// the line height, never the font's ascent or descent. The laid-out paragraph lives in the
// widget's tree state, so draw paints exactly what layout measured, and a rebuild that shows
// the same text only re-fits the paragraph instead of shaping it again.
#pragma once

#include "norve/gui/text.hpp"
#include "norve/gui/widget.hpp"

#include <optional>

namespace norve_gui {

struct TextSettings {
    text::Text text;  // bounds are set by layout
    Length width = Length::shrink();
    Length height = Length::shrink();
    std::optional<Color> color;  // else the inherited text colour
    std::optional<WidgetId> id;

    Node layout(Tree& tree, const Limits& limits) const;
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout) const;
};

// The tree state of a text: the paragraph of the last layout.
struct TextState {
    text::Paragraph paragraph;
    bool shaped = false;
    Size room;  // the bounds the paragraph is currently fitted to
};

template <class Message>
class Text final : public Widget<Message> {
public:
    explicit Text(std::string content) { s_.text.content = std::move(content); }

    Text&& size(float points) && { s_.text.size = points; return std::move(*this); }
    Text&& line_height(text::LineHeight h) && { s_.text.line_height = h; return std::move(*this); }
    Text&& font(text::Font f) && { s_.text.font = f; return std::move(*this); }
    Text&& wrapping(text::Wrapping w) && { s_.text.wrapping = w; return std::move(*this); }
    Text&& align_x(text::Alignment a) && { s_.text.horizontal = a; return std::move(*this); }
    Text&& align_y(text::Alignment a) && { s_.text.vertical = a; return std::move(*this); }
    Text&& width(Length w) && { s_.width = w; return std::move(*this); }
    Text&& height(Length h) && { s_.height = h; return std::move(*this); }
    Text&& color(Color c) && { s_.color = c; return std::move(*this); }
    Text&& id(WidgetId i) && { s_.id = std::move(i); return std::move(*this); }

    const std::string& content() const { return s_.text.content; }

    SizeLengths size() const override { return {s_.width, s_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override { return s_.layout(tree, limits); }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor,
              const Rectangle&) const override {
        s_.draw(tree, painter, inherited, layout);
    }
    Tag tag() const override { return Tag::of<TextState>(); }
    std::any state() const override { return TextState{}; }
    void operate(Tree&, Layout layout, Operation& operation) const override {
        operation.text(s_.id ? &*s_.id : nullptr, layout.bounds(), s_.text.content);
    }

private:
    TextSettings s_;
};

}  // namespace norve_gui

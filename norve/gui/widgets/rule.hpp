// Rule: a straight line across its parent; a horizontal rule fills the width and is
// `thickness` high, a vertical one the reverse. It paints its whole box in its colour.
#pragma once

#include "norve/gui/widget.hpp"

namespace norve_gui {

template <class Message>
class Rule final : public Widget<Message> {
public:
    static Rule horizontal(float thickness, Color color = {0.5f, 0.5f, 0.5f, 1}) {
        return Rule({Length::fill(), Length::fixed(thickness)}, color);
    }
    static Rule vertical(float thickness, Color color = {0.5f, 0.5f, 0.5f, 1}) {
        return Rule({Length::fixed(thickness), Length::fill()}, color);
    }

    SizeLengths size() const override { return lengths_; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node(limits.width(lengths_.width).height(lengths_.height).resolve(lengths_.width, lengths_.height, {}));
    }
    void draw(const Tree&, Painter& painter, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        if (color_.a > 0) painter.fill_quad({layout.bounds(), {}, {}}, color_);
    }

private:
    Rule(SizeLengths lengths, Color color) : lengths_(lengths), color_(color) {}
    SizeLengths lengths_;
    Color color_;
};

}  // namespace norve_gui

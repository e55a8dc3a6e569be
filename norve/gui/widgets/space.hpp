// Space: an empty element of the given lengths (a spacer that fills, or a fixed gap).
#pragma once

#include "norve/gui/widget.hpp"

namespace norve_gui {

template <class Message>
class Space final : public Widget<Message> {
public:
    Space(Length width, Length height) : width_(width), height_(height) {}
    static Space with_width(Length w) { return Space(w, Length::shrink()); }
    static Space with_height(Length h) { return Space(Length::shrink(), h); }

    SizeLengths size() const override { return {width_, height_}; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node(limits.width(width_).height(height_).resolve(width_, height_, {}));
    }
    void draw(const Tree&, Painter&, const Inherited&, Layout, Cursor, const Rectangle&) const override {}

private:
    Length width_;
    Length height_;
};

}  // namespace norve_gui

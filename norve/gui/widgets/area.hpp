// Area: a leaf that takes the lengths it is given and has no content to measure. Space,
// the canvas and the shader widget are areas that differ only in what they draw there.
#pragma once

#include "norve/gui/widget.hpp"

namespace norve_gui {

template <class Message>
class Area : public Widget<Message> {
public:
    Area(Length width, Length height) : width_(width), height_(height) {}

    SizeLengths size() const override { return {width_, height_}; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node(limits.width(width_).height(height_).resolve(width_, height_, {}));
    }

protected:
    Length width_;
    Length height_;
};

}  // namespace norve_gui

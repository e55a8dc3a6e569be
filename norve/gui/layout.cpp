#include "norve/gui/layout.hpp"

namespace norve_gui {

namespace {
float clamp_to(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

// One axis of width() and height(): Fixed pins min and max, Shrink compresses the axis.
Limits with_length(Limits l, Length len, float Size::*axis, bool Limits::*compressed) {
    if (len.kind == Length::Kind::Shrink) {
        l.*compressed = true;
    } else if (len.kind == Length::Kind::Fixed) {
        float v = clamp_to(len.value, l.min.*axis, l.max.*axis);
        l.min.*axis = v;
        l.max.*axis = v;
        l.*compressed = false;
    }
    return l;
}

}  // namespace

Limits Limits::width(Length w) const { return with_length(*this, w, &Size::width, &Limits::compressed_width); }
Limits Limits::height(Length h) const { return with_length(*this, h, &Size::height, &Limits::compressed_height); }

Limits Limits::max_width(float w) const {
    Limits l = *this;
    l.max.width = clamp_to(std::min(max.width, w), min.width, max.width);
    return l;
}

Limits Limits::max_height(float h) const {
    Limits l = *this;
    l.max.height = clamp_to(std::min(max.height, h), min.height, max.height);
    return l;
}

Limits Limits::shrink(const Padding& p) const {
    Limits l = *this;
    l.min = {std::max(min.width - p.horizontal(), 0.0f), std::max(min.height - p.vertical(), 0.0f)};
    l.max = {std::max(max.width - p.horizontal(), 0.0f), std::max(max.height - p.vertical(), 0.0f)};
    return l;
}

Limits Limits::loose() const {
    Limits l = *this;
    l.min = {};
    return l;
}

Size Limits::resolve(Length w, Length h, Size intrinsic) const {
    auto axis = [](Length len, bool compressed, float lo, float hi, float content) {
        if (len.is_fill() && !compressed) return hi;
        if (len.kind == Length::Kind::Fixed) return clamp_to(len.value, lo, hi);
        return clamp_to(content, lo, hi);
    };
    return {axis(w, compressed_width, min.width, max.width, intrinsic.width),
            axis(h, compressed_height, min.height, max.height, intrinsic.height)};
}

float aligned_offset(Alignment a, float space, float content) {
    switch (a) {
    case Alignment::Start: return 0;
    case Alignment::Center: return (space - content) / 2;
    case Alignment::End: return space - content;
    }
    return 0;
}

void Node::align(Alignment horizontal, Alignment vertical, Size space) {
    bounds.x += aligned_offset(horizontal, space.width, bounds.width);
    bounds.y += aligned_offset(vertical, space.height, bounds.height);
}

}  // namespace norve_gui

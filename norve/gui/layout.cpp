#include "norve/gui/layout.hpp"

namespace norve_gui {

namespace {
float clamp_to(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }
}  // namespace

Limits Limits::width(Length w) const {
    Limits l = *this;
    if (w.kind == Length::Kind::Shrink) {
        l.compressed_width = true;
    } else if (w.kind == Length::Kind::Fixed) {
        float v = clamp_to(w.value, min.width, max.width);
        l.min.width = v;
        l.max.width = v;
        l.compressed_width = false;
    }
    return l;
}

Limits Limits::height(Length h) const {
    Limits l = *this;
    if (h.kind == Length::Kind::Shrink) {
        l.compressed_height = true;
    } else if (h.kind == Length::Kind::Fixed) {
        float v = clamp_to(h.value, min.height, max.height);
        l.min.height = v;
        l.max.height = v;
        l.compressed_height = false;
    }
    return l;
}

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

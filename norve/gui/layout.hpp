// Layout vocabulary: lengths, limits and the laid-out node tree. All sizes are f32 logical
// points; nothing here depends on the window's scale.
//
// A Length says how an element wants to be sized along one axis:
//   Fill            take all the space the parent offers (factor 1)
//   FillPortion(n)  share the free space with other fills in proportion to n
//   Shrink          as small as its content
//   Fixed(v)        exactly v (clamped to the limits)
// Limits are the minimum and maximum size a parent offers, plus a compressed flag per axis:
// a compressed axis belongs to a parent that sizes itself to its content, so a Fill on it
// behaves like Shrink (there is no space to fill until the content has been measured).
#pragma once

#include "norve/gui/geometry.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace norve_gui {

constexpr float unbounded = std::numeric_limits<float>::infinity();

struct Length {
    enum class Kind { Fill, FillPortion, Shrink, Fixed };
    Kind kind = Kind::Shrink;
    float value = 0;  // the portion (a whole number) or the fixed size

    static constexpr Length fill() { return {Kind::Fill, 1}; }
    static constexpr Length fill_portion(uint16_t n) { return {Kind::FillPortion, float(n)}; }
    static constexpr Length shrink() { return {Kind::Shrink, 0}; }
    static constexpr Length fixed(float v) { return {Kind::Fixed, v}; }

    // Share of the free space: 1 for Fill, n for FillPortion(n), 0 otherwise.
    constexpr uint16_t fill_factor() const {
        return kind == Kind::Fill ? 1 : kind == Kind::FillPortion ? uint16_t(value) : 0;
    }
    constexpr bool is_fill() const { return fill_factor() != 0; }
    // Fill-ness moves up through containers: a Shrink parent of a filling child fills.
    constexpr Length enclose(Length child) const { return kind == Kind::Shrink && child.is_fill() ? child : *this; }
    // The default of a wrapper around content of this length: Fill when it fills, else Shrink.
    constexpr Length fluid() const { return is_fill() ? fill() : shrink(); }
    bool operator==(const Length&) const = default;
};

struct SizeLengths {
    Length width;
    Length height;
    bool operator==(const SizeLengths&) const = default;
};

enum class Alignment { Start, Center, End };

struct Limits {
    Size min;
    Size max{unbounded, unbounded};
    bool compressed_width = false;
    bool compressed_height = false;

    static Limits exact(Size s) { return {s, s, false, false}; }

    // Apply an element's own length: Fixed pins min and max, Shrink compresses the axis.
    Limits width(Length w) const;
    Limits height(Length h) const;
    Limits max_width(float w) const;
    Limits max_height(float h) const;
    // Room left inside a padding (never negative).
    Limits shrink(const Padding& p) const;
    // Same maximum, no minimum: content may be smaller than its parent.
    Limits loose() const;
    // The size of an element with these lengths whose content measured `intrinsic`.
    Size resolve(Length w, Length h, Size intrinsic) const;
    bool operator==(const Limits&) const = default;
};

// One laid-out element: bounds relative to its parent's node, and its children's nodes in
// the order of the element's children. Layout::bounds() makes them absolute.
struct Node {
    Rectangle bounds;
    std::vector<Node> children;

    Node() = default;
    explicit Node(Size s) : bounds{0, 0, s.width, s.height} {}
    Node(Size s, std::vector<Node> c) : bounds{0, 0, s.width, s.height}, children(std::move(c)) {}

    Size size() const { return {bounds.width, bounds.height}; }
    void move_to(Point p) { bounds.x = p.x; bounds.y = p.y; }
    void translate(Vector v) { bounds.x += v.x; bounds.y += v.y; }
    // Place this node inside `space` (which starts at the node's current position).
    void align(Alignment horizontal, Alignment vertical, Size space);
};

// A node together with its absolute offset: what draw, update and operate receive.
class Layout {
public:
    Layout(const Node& node, Vector offset = {}) : node_(&node), offset_(offset) {}
    Rectangle bounds() const { return node_->bounds + offset_; }
    Point position() const { auto b = bounds(); return {b.x, b.y}; }
    size_t child_count() const { return node_->children.size(); }
    Layout child(size_t i) const { return Layout(node_->children[i], {offset_.x + node_->bounds.x, offset_.y + node_->bounds.y}); }
    const Node& node() const { return *node_; }
private:
    const Node* node_;
    Vector offset_;
};

// Position of a child of extent `content` inside `space` for an alignment.
float aligned_offset(Alignment a, float space, float content);

}  // namespace norve_gui

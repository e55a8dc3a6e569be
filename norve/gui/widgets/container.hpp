// Container: one child inside padding, aligned within the container's size, optionally
// clipped, with an optional style (background, border with per-corner radius, shadow, and
// a text colour that the content inherits). Its width and height default to Fill when the
// content fills that axis and Shrink otherwise.
#pragma once

#include "norve/gui/children.hpp"

#include <optional>

namespace norve_gui {

// An unset background adds no fill, and an unset text colour passes the inherited one on to the
// content.
struct ContainerStyle {
    std::optional<Color> background;
    Border border;
    Shadow shadow;
    std::optional<Color> text_color;
    bool operator==(const ContainerStyle&) const = default;
};

// The parts of a container that do not depend on the message type.
struct ContainerSettings {
    // These Shrink defaults last only until the Container constructor replaces them with what the
    // content's size hint suggests.
    Length width = Length::shrink();
    Length height = Length::shrink();
    float max_width = unbounded;
    float max_height = unbounded;
    Padding padding;
    Alignment align_x = Alignment::Start;
    Alignment align_y = Alignment::Start;
    bool clip = false;
    ContainerStyle style;
    // Handed to operations as a pointer, which is null when no id is set.
    std::optional<WidgetId> id;

    // The returned node has exactly one child, already offset by the padding and aligned;
    // Container relies on this when it asks for layout.child(0).
    Node layout(const WidgetCore& content, Tree& content_tree, const Limits& limits) const;
    // Paints the style's quad; returns what the content inherits.
    Inherited draw_background(Painter& painter, const Inherited& inherited, const Rectangle& bounds) const;
    // The cursor the content sees: unavailable outside a clipping container.
    Cursor content_cursor(Cursor cursor, const Rectangle& bounds) const;
    // When clipping, the content gets the overlap of the viewport and the bounds; otherwise the
    // viewport passes through unchanged.
    Rectangle content_viewport(const Rectangle& viewport, const Rectangle& bounds) const;
};

// Holds the content and forwards each call to it with the first child tree and the first child
// layout, so both must match this one-child structure. Geometry, background and clipping decisions
// are left to ContainerSettings, which keeps them out of the template.
template <class Message>
class Container final : public Widget<Message> {
public:
    // The hint is read through content_ because the parameter has already been moved from. Content
    // of a fixed width makes the container Shrink on that axis, not fixed.
    explicit Container(Element<Message> content) : content_(std::move(content)) {
        SizeLengths hint = content_->size_hint();
        s_.width = hint.width.fluid();
        s_.height = hint.height.fluid();
    }

    // The setters work on temporaries and return the same object as an rvalue, so they chain in
    // one expression. A width set here overrides the one taken from the content's hint.
    Container&& width(Length w) && { s_.width = w; return std::move(*this); }
    Container&& height(Length h) && { s_.height = h; return std::move(*this); }
    Container&& max_width(float w) && { s_.max_width = w; return std::move(*this); }
    Container&& max_height(float h) && { s_.max_height = h; return std::move(*this); }
    Container&& padding(Padding p) && { s_.padding = p; return std::move(*this); }
    Container&& align_x(Alignment a) && { s_.align_x = a; return std::move(*this); }
    Container&& align_y(Alignment a) && { s_.align_y = a; return std::move(*this); }
    // Sets both axes at once, so an align_x or align_y later in the chain still overrides its own
    // axis.
    Container&& center() && { s_.align_x = s_.align_y = Alignment::Center; return std::move(*this); }
    Container&& clip(bool c) && { s_.clip = c; return std::move(*this); }
    Container&& style(ContainerStyle st) && { s_.style = st; return std::move(*this); }
    Container&& id(WidgetId i) && { s_.id = std::move(i); return std::move(*this); }

    SizeLengths size() const override { return {s_.width, s_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override {
        return s_.layout(*content_, tree.children[0], limits);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        Rectangle bounds = layout.bounds();
        // The background goes first so that the content lands on top of it, and outside the clip
        // scope below, so a shadow reaching past the bounds is not cut by this container's clip.
        Inherited inner = s_.draw_background(painter, inherited, bounds);
        Cursor c = s_.content_cursor(cursor, bounds);
        Rectangle v = s_.content_viewport(viewport, bounds);
        if (s_.clip) {
            // The scope object has to stay alive across the content's draw call, which is why that
            // call is repeated in both branches.
            ClipScope scope(painter, bounds);
            content_->draw(tree.children[0], painter, inner, layout.child(0), c, v);
        } else {
            content_->draw(tree.children[0], painter, inner, layout.child(0), c, v);
        }
    }
    std::vector<Tree> children() const override { return content_.trees(); }
    void diff(Tree& tree) const override { content_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        operation.container(s_.id ? &*s_.id : nullptr, layout.bounds());
        operation.traverse([&](Operation& op) { content_->operate(tree.children[0], layout.child(0), op); });
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        Rectangle bounds = layout.bounds();
        // The event is forwarded even when the cursor is outside a clipping container; only the
        // cursor is withheld, so content can still react to keys or notice that the pointer has
        // left.
        content_->update(tree.children[0], event, layout.child(0), s_.content_cursor(cursor, bounds), shell,
                                 s_.content_viewport(viewport, bounds));
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        Rectangle bounds = layout.bounds();
        return content_->mouse_interaction(tree.children[0], layout.child(0), s_.content_cursor(cursor, bounds),
                                                   s_.content_viewport(viewport, bounds));
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        // The clip setting plays no part here: an overlay opened by the content is not limited to
        // the container's bounds.
        return content_->overlay(tree.children[0], layout.child(0), translation);
    }

private:
    Content<Message> content_;
    ContainerSettings s_;
};

}  // namespace norve_gui

// Stack: layers drawn one above the other, all at the same place. The stack takes its size
// from its first layer (the base); every later layer is laid out in exactly that size.
//
// Events go to the top layer first. Once a layer has captured the event, or the pointer is
// over a part of it that asks for a pointer shape (it is opaque there), the layers below
// still see the event (so a drag below can end) but with the cursor unavailable, so nothing
// below reacts to the pointer; a capture is also passed down as the captured status. An
// opaque layer alone does not capture: a key press is not taken by where the pointer is. Drawing follows the same rule
// for hover, and each layer above the base is painted in a layer of its own.
#pragma once

#include "norve/gui/children.hpp"

namespace norve_gui {

struct StackSettings {
    Length width = Length::shrink();
    Length height = Length::shrink();
    Node layout(std::span<const WidgetCore* const> layers, std::span<Tree> trees, const Limits& limits) const;
};

template <class Message>
class Stack final : public Widget<Message> {
public:
    Stack&& push(Element<Message> layer) && { push_layer(std::move(layer)); return std::move(*this); }
    Stack&& push_maybe(std::optional<Element<Message>> layer) && {
        if (layer) push_layer(std::move(*layer));
        return std::move(*this);
    }
    Stack& push(Element<Message> layer) & { push_layer(std::move(layer)); return *this; }
    Stack&& width(Length w) && { s_.width = w; return std::move(*this); }
    Stack&& height(Length h) && { s_.height = h; return std::move(*this); }

    SizeLengths size() const override { return {s_.width, s_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override {
        return s_.layout(layers_.cores(), tree.children, limits);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        // Hover below an opaque layer must not show: find the cursor each layer sees first.
        std::vector<Cursor> seen(layers_.size(), cursor);
        Cursor c = cursor;
        for (size_t i = layers_.size(); i-- > 0;) {
            seen[i] = c;
            if (c.point && layers_[i].mouse_interaction(tree.children[i], layout.child(i), c, viewport) != Interaction::None)
                c = Cursor::unavailable();
        }
        for (size_t i = 0; i < layers_.size(); ++i) {
            if (i == 0) {
                layers_[i].draw(tree.children[i], painter, inherited, layout.child(i), seen[i], viewport);
            } else {
                LayerScope scope(painter);
                layers_[i].draw(tree.children[i], painter, inherited, layout.child(i), seen[i], viewport);
            }
        }
    }
    std::vector<Tree> children() const override { return layers_.trees(); }
    void diff(Tree& tree) const override { layers_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        operation.container(nullptr, layout.bounds());
        layers_.operate(tree, layout, operation);
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        Cursor c = cursor;
        for (size_t i = layers_.size(); i-- > 0;) {
            Status s = shell.nested([&](Shell<Message>& inner) {
                if (shell.is_event_captured()) inner.capture_event();
                layers_[i].update(tree.children[i], event, layout.child(i), c, inner, viewport);
            });
            shell.merge_status(s);
            bool opaque = c.point && layers_[i].mouse_interaction(tree.children[i], layout.child(i), c, viewport) !=
                                         Interaction::None;
            if (s == Status::Captured || opaque) c = Cursor::unavailable();
        }
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        for (size_t i = layers_.size(); i-- > 0;) {
            Interaction it = layers_[i].mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
            if (it != Interaction::None) return it;
        }
        return Interaction::None;
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        return layers_.overlay(tree, layout, translation);
    }

private:
    void push_layer(Element<Message> layer) {
        if (layers_.empty()) {
            SizeLengths hint = layer.widget().size_hint();
            s_.width = s_.width.enclose(hint.width);
            s_.height = s_.height.enclose(hint.height);
        }
        layers_.push(std::move(layer));
    }

    StackSettings s_;
    Children<Message> layers_;
};

}  // namespace norve_gui

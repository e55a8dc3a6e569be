// Wrapper: a widget that is its content in every respect (size, layout, drawing, events,
// operations, overlay), the content's tree state as its only child. Single-child widgets
// derive from it and override only what they change.
#pragma once

#include "norve/gui/children.hpp"

namespace norve_gui {

template <class Message>
class Wrapper : public Widget<Message> {
public:
    explicit Wrapper(Element<Message> content) : content_(std::move(content)) {}

    SizeLengths size() const override { return content_->size(); }
    SizeLengths size_hint() const override { return content_->size_hint(); }
    Node layout(Tree& tree, const Limits& limits) const override {
        return content_->layout(tree.children[0], limits);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        content_->draw(tree.children[0], painter, inherited, layout, cursor, viewport);
    }
    std::vector<Tree> children() const override { return content_.trees(); }
    void diff(Tree& tree) const override { content_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        content_->operate(tree.children[0], layout, operation);
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        content_->update(tree.children[0], event, layout, cursor, shell, viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        return content_->mouse_interaction(tree.children[0], layout, cursor, viewport);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        return content_->overlay(tree.children[0], layout, translation);
    }

protected:
    Content<Message> content_;
};

}  // namespace norve_gui

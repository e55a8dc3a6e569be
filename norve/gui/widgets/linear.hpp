// Row and column: children one after another along one axis, laid out by the flex rules
// (flex.hpp). Their width and height start as Shrink and become Fill as soon as a child
// fills that axis (unless set explicitly afterwards).
#pragma once

#include "norve/gui/children.hpp"
#include "norve/gui/flex.hpp"

namespace norve_gui {

template <class Message, flex::Axis A>
class Linear final : public Widget<Message> {
public:
    Linear() { settings_.axis = A; }

    Linear&& push(Element<Message> child) && { push_child(std::move(child)); return std::move(*this); }
    // An absent child is not added, so it leaves no spacing gap.
    Linear&& push_maybe(std::optional<Element<Message>> child) && {
        if (child) push_child(std::move(*child));
        return std::move(*this);
    }
    Linear& push(Element<Message> child) & { push_child(std::move(child)); return *this; }
    Linear& push_maybe(std::optional<Element<Message>> child) & {
        if (child) push_child(std::move(*child));
        return *this;
    }
    Linear&& spacing(float s) && { settings_.spacing = s; return std::move(*this); }
    Linear&& padding(Padding p) && { settings_.padding = p; return std::move(*this); }
    Linear&& width(Length w) && { settings_.width = w; return std::move(*this); }
    Linear&& height(Length h) && { settings_.height = h; return std::move(*this); }
    // Cross-axis alignment of the children (vertical in a row, horizontal in a column).
    Linear&& align(Alignment a) && { settings_.align = a; return std::move(*this); }

    SizeLengths size() const override { return {settings_.width, settings_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override {
        return flex::resolve(settings_, limits, children_.cores(), tree.children);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        children_.draw(tree, painter, inherited, layout, cursor, viewport);
    }
    std::vector<Tree> children() const override { return children_.trees(); }
    void diff(Tree& tree) const override { children_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        operation.container(nullptr, layout.bounds());
        children_.operate(tree, layout, operation);
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        children_.update(tree, event, layout, cursor, shell, viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        return children_.mouse_interaction(tree, layout, cursor, viewport);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        return children_.overlay(tree, layout, translation);
    }

private:
    void push_child(Element<Message> child) {
        SizeLengths hint = child.widget().size_hint();
        settings_.width = settings_.width.enclose(hint.width);
        settings_.height = settings_.height.enclose(hint.height);
        children_.push(std::move(child));
    }

    flex::Settings settings_;
    Children<Message> children_;
};

template <class Message>
using Row = Linear<Message, flex::Axis::Horizontal>;
template <class Message>
using Column = Linear<Message, flex::Axis::Vertical>;

}  // namespace norve_gui

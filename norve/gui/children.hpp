// The children of a widget that holds several (row, column, stack): the elements, a
// parallel list of their message-independent interfaces for layout and diffing, and the
// walks that every such widget shares. Only present children are held; an absent optional
// element is never pushed (so it leaves no spacing gap in a row or column).
#pragma once

#include "norve/gui/widget.hpp"

#include <optional>

namespace norve_gui {

template <class Message>
class Children {
public:
    void push(Element<Message> e) {
        if (!e) return;
        cores_.push_back(e.get());
        elements_.push_back(std::move(e));
    }

    size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    Widget<Message>& operator[](size_t i) { return elements_[i].widget(); }
    const Widget<Message>& operator[](size_t i) const { return elements_[i].widget(); }
    std::span<const WidgetCore* const> cores() const { return cores_; }

    std::vector<Tree> trees() const {
        std::vector<Tree> t;
        t.reserve(cores_.size());
        for (auto* c : cores_) t.emplace_back(*c);
        return t;
    }
    void diff(Tree& tree) const { tree.diff_children(cores_); }

    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const {
        for (size_t i = 0; i < size(); ++i)
            (*this)[i].draw(tree.children[i], painter, inherited, layout.child(i), cursor, viewport);
    }

    // Every child sees the event, in order, whether or not an earlier one captured it.
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) {
        for (size_t i = 0; i < size(); ++i)
            (*this)[i].update(tree.children[i], event, layout.child(i), cursor, shell, viewport);
    }

    void operate(Tree& tree, Layout layout, Operation& operation) const {
        operation.traverse([&](Operation& op) {
            for (size_t i = 0; i < size(); ++i) (*this)[i].operate(tree.children[i], layout.child(i), op);
        });
    }

    // The first child that asks for a pointer shape decides it.
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rectangle& viewport) const {
        for (size_t i = 0; i < size(); ++i) {
            Interaction it = (*this)[i].mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
            if (it != Interaction::None) return it;
        }
        return Interaction::None;
    }

    // The first child with an overlay; a view opens one overlay at a time.
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) {
        for (size_t i = 0; i < size(); ++i)
            if (auto o = (*this)[i].overlay(tree.children[i], layout.child(i), translation)) return o;
        return nullptr;
    }

private:
    std::vector<Element<Message>> elements_;
    std::vector<const WidgetCore*> cores_;
};

// The one child of a wrapper (container, button, pointer area, scrollable): the element and
// its part of the state tree.
template <class Message>
class Content {
public:
    explicit Content(Element<Message> e) : element_(std::move(e)) {}
    Widget<Message>& operator*() { return element_.widget(); }
    const Widget<Message>& operator*() const { return element_.widget(); }
    Widget<Message>* operator->() { return &element_.widget(); }
    const Widget<Message>* operator->() const { return &element_.widget(); }

    std::vector<Tree> trees() const {
        std::vector<Tree> t;
        t.emplace_back(element_.widget());
        return t;
    }
    void diff(Tree& tree) const {
        const WidgetCore* c = &element_.widget();
        tree.diff_children({&c, 1});
    }

private:
    Element<Message> element_;
};

}  // namespace norve_gui

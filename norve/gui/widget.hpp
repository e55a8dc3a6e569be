// Widgets, elements and the state tree.
//
// A view function builds a fresh tree of elements on every rebuild; elements are plain
// values that describe what to show. Whatever must outlive a rebuild (a drag in progress, a
// hover, a scroll position, a laid-out paragraph) lives in a separate state tree that the
// toolkit keeps and matches to the new elements by position and type tag: a node whose tag
// still matches keeps its state and is diffed further down; any other node is replaced by a
// fresh one. A leaf clears its children, so state of a former subtree never lingers.
//
// The widget interface, in the order the loop uses it: size, size hint, layout, draw, tag,
// state, children, diff, operate, update, mouse interaction, overlay. Everything except
// update and overlay is independent of the application's message type and lives in
// WidgetCore; Widget<Message> adds the two that publish messages.
//
// Layout reads only its limits, the state tree and the text engine; draw only paints. So
// laying out for measurement and laying out for drawing give the same nodes.
#pragma once

#include "norve/gui/event.hpp"
#include "norve/gui/layout.hpp"
#include "norve/gui/operation.hpp"
#include "norve/gui/painter.hpp"

#include <any>
#include <memory>
#include <optional>
#include <span>
#include <typeinfo>
#include <vector>

namespace norve_gui {

// The identity of a widget's state type; two widgets of one tag share a state layout.
struct Tag {
    const std::type_info* type = nullptr;  // nullptr: a stateless widget
    template <class T>
    static Tag of() { return {&typeid(T)}; }
    static Tag stateless() { return {}; }
    bool operator==(const Tag& o) const { return type == o.type || (type && o.type && *type == *o.type); }
};

class WidgetCore;

struct Tree {
    Tag tag;
    std::any state;
    std::vector<Tree> children;

    Tree() = default;
    explicit Tree(const WidgetCore& widget);

    // Keep this node if the widget's tag matches and let the widget diff it; else start over.
    void diff(const WidgetCore& widget);
    // Match children by position: diff the common prefix, create missing ones, drop extras.
    void diff_children(std::span<const WidgetCore* const> widgets);

    template <class T>
    T& state_as() { return std::any_cast<T&>(state); }
    template <class T>
    const T& state_as() const { return std::any_cast<const T&>(state); }
};

// What a parent passes down to draw: the colour of text that sets none of its own.
struct Inherited {
    Color text_color{0, 0, 0, 1};
};

class WidgetCore {
public:
    virtual ~WidgetCore() = default;

    virtual SizeLengths size() const = 0;
    // The size a parent uses to decide whether it fills (fill-ness propagates upwards).
    virtual SizeLengths size_hint() const { return size(); }
    virtual Node layout(Tree& tree, const Limits& limits) const = 0;
    virtual void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
                      const Rectangle& viewport) const = 0;
    virtual Tag tag() const { return Tag::stateless(); }
    virtual std::any state() const { return {}; }
    virtual std::vector<Tree> children() const { return {}; }
    // A leaf clears its children; containers override this to diff theirs.
    virtual void diff(Tree& tree) const { tree.children.clear(); }
    virtual void operate(Tree& tree, Layout layout, Operation& operation) const {
        (void)tree, (void)layout, (void)operation;
    }
    virtual Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                          const Rectangle& viewport) const {
        (void)tree, (void)layout, (void)cursor, (void)viewport;
        return Interaction::None;
    }
};

// What update may do besides changing its own state: publish messages, capture the event
// (so later widgets know it was taken), ask for a redraw, or ask for a new layout.
template <class Message>
class Shell {
public:
    explicit Shell(std::vector<Message>& messages) : messages_(messages) {}
    void publish(Message m) { messages_.push_back(std::move(m)); }
    void capture_event() { status_ = Status::Captured; }
    bool is_event_captured() const { return status_ == Status::Captured; }
    Status status() const { return status_; }
    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return redraw_; }
    void invalidate_layout() { layout_invalid_ = true; }
    bool is_layout_invalid() const { return layout_invalid_; }

    // Run something with its own capture status (a stack layer, an overlay), then fold its
    // other requests into this shell. Returns that status.
    template <class F>
    Status nested(F&& f) {
        Shell inner(messages_);
        f(inner);
        redraw_ = redraw_ || inner.redraw_;
        layout_invalid_ = layout_invalid_ || inner.layout_invalid_;
        return inner.status_;
    }
    void merge_status(Status s) { status_ = merge(status_, s); }

private:
    std::vector<Message>& messages_;
    Status status_ = Status::Ignored;
    bool redraw_ = false;
    bool layout_invalid_ = false;
};

template <class Message>
class Overlay;

template <class Message>
class Widget : public WidgetCore {
public:
    // Every base widget sees every event, captured or not; shell.is_event_captured() says
    // whether an earlier widget took it.
    virtual void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                        const Rectangle& viewport) {
        (void)tree, (void)event, (void)layout, (void)cursor, (void)shell, (void)viewport;
    }
    // An overlay drawn above everything (an open list, a menu), or none. translation is the
    // scroll offset of the scrollables around the widget, so the overlay can find its anchor
    // in window coordinates.
    virtual std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) {
        (void)tree, (void)layout, (void)translation;
        return nullptr;
    }
};

// Something above the base tree. It lays itself out in the whole window and gets events
// before the base tree; it is rebuilt from its widget whenever the loop needs it and keeps
// its lasting state in that widget's tree.
template <class Message>
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual Node layout(Size window) = 0;
    virtual void draw(Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor) const = 0;
    virtual void update(const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell) {
        (void)event, (void)layout, (void)cursor, (void)shell;
    }
    virtual void operate(Layout layout, Operation& operation) { (void)layout, (void)operation; }
    virtual Interaction mouse_interaction(Layout layout, Cursor cursor) const {
        (void)layout, (void)cursor;
        return Interaction::None;
    }
    // Whether the point is over the overlay; the base tree below then sees no cursor.
    virtual bool is_over(Layout layout, Point point) const { return contains(layout.bounds(), point); }
};

// An element: one owned widget of the application's message type. Move-only, like the tree
// it is part of.
template <class Message>
class Element {
public:
    Element() = default;
    template <class W>
        requires std::is_base_of_v<Widget<Message>, W>
    Element(W widget) : widget_(std::make_unique<W>(std::move(widget))) {}
    explicit Element(std::unique_ptr<Widget<Message>> widget) : widget_(std::move(widget)) {}

    Widget<Message>& widget() { return *widget_; }
    const Widget<Message>& widget() const { return *widget_; }
    Widget<Message>* get() const { return widget_.get(); }
    explicit operator bool() const { return widget_ != nullptr; }

private:
    std::unique_ptr<Widget<Message>> widget_;
};

}  // namespace norve_gui

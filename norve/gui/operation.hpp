// Operations: a visitor that walks the laid-out widget tree. Each widget describes itself
// by calling the steps that apply to it (a container, a scrollable, a text input, a text, a
// custom record) and hands its children over through traverse. The walk order is the tree's
// pre-order, and the whole-tree walk of the user interface visits the open overlay after
// the base tree.
//
// Custom steps carry a type-erased record (std::any): an operation looks for the one type it
// understands and ignores every other, so widgets can report records to operations they do
// not know.
#pragma once

#include "norve/gui/geometry.hpp"

#include <algorithm>
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norve_gui {

// A widget's name for operations (focus this input, scroll that list).
using WidgetId = std::string;

// Widget state that keyboard focus can move to.
class Focusable {
public:
    virtual ~Focusable() = default;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

// Widget state of a scrolling area. Offsets are in points from the content's top-left.
class Scrollable {
public:
    virtual ~Scrollable() = default;
    virtual void scroll_to(Vector offset) = 0;
    // Relative position 0..1 along each axis; nullopt keeps the axis where it is.
    virtual void snap_to(std::optional<float> x, std::optional<float> y) = 0;
};

class Operation {
public:
    virtual ~Operation() = default;

    virtual void container(const WidgetId* id, const Rectangle& bounds) { (void)id, (void)bounds; }
    // bounds: the viewport; content_bounds: the whole content; translation: the current
    // scroll offset (content moved up and left by it).
    virtual void scrollable(const WidgetId* id, const Rectangle& bounds, const Rectangle& content_bounds,
                            Vector translation, Scrollable& state) {
        (void)id, (void)bounds, (void)content_bounds, (void)translation, (void)state;
    }
    // Runs the children's steps. An operation may run them with another operation (a
    // nested collector) or not at all.
    virtual void traverse(const std::function<void(Operation&)>& children) { children(*this); }
    virtual void text_input(const WidgetId* id, const Rectangle& bounds, Focusable& state) {
        (void)id, (void)bounds, (void)state;
    }
    virtual void text(const WidgetId* id, const Rectangle& bounds, const std::string& text) {
        (void)id, (void)bounds, (void)text;
    }
    virtual void custom(const WidgetId* id, const Rectangle& bounds, std::any& state) {
        (void)id, (void)bounds, (void)state;
    }
    // Called once after the walk.
    virtual void finish() {}
};

// Focuses the text input with this id and unfocuses every other.
class FocusById final : public Operation {
public:
    explicit FocusById(WidgetId target) : target_(std::move(target)) {}
    void text_input(const WidgetId* id, const Rectangle&, Focusable& state) override {
        if (id && *id == target_) {
            state.focus();
            found_ = true;
        } else {
            state.unfocus();
        }
    }
    bool found() const { return found_; }
private:
    WidgetId target_;
    bool found_ = false;
};

// Scrolls the scrollable with this id to an absolute offset.
class ScrollToById final : public Operation {
public:
    ScrollToById(WidgetId target, Vector offset) : target_(std::move(target)), offset_(offset) {}
    void scrollable(const WidgetId* id, const Rectangle&, const Rectangle&, Vector, Scrollable& state) override {
        if (id && *id == target_) {
            state.scroll_to(offset_);
            found_ = true;
        }
    }
    bool found() const { return found_; }
private:
    WidgetId target_;
    Vector offset_;
    bool found_ = false;
};

// Collects the records of one type that widgets report through custom, with the rectangle
// each occupies on screen: moved by the scroll offsets of the scrollables around it and cut
// to their viewports. A record cut away entirely is dropped; outside any scrollable a record
// is kept even when its size is zero.
template <class Record>
class Collector final : public Operation {
public:
    struct Item {
        Record record;
        Rectangle bounds;
    };

    void custom(const WidgetId*, const Rectangle& bounds, std::any& state) override {
        const Record* record = std::any_cast<Record>(&state);
        if (!record) return;
        Rectangle placed = bounds + offset_;
        if (clip_) {
            auto cut = clipped(placed, *clip_);
            if (!cut) return;
            placed = *cut;
        }
        items_.push_back({*record, placed});
    }

    void scrollable(const WidgetId*, const Rectangle& bounds, const Rectangle&, Vector translation, Scrollable&) override {
        Rectangle viewport = bounds + offset_;
        pending_clip_ = viewport;
        if (clip_) pending_clip_ = clipped(viewport, *clip_).value_or(Rectangle{});
        pending_offset_ = offset_ - translation;
        pending_ = true;
    }

    void traverse(const std::function<void(Operation&)>& children) override {
        bool nested = pending_;
        pending_ = false;
        if (!nested) {
            children(*this);
            return;
        }
        Collector inner;
        inner.offset_ = pending_offset_;
        inner.clip_ = pending_clip_;
        children(inner);
        for (auto& item : inner.items_) items_.push_back(std::move(item));
    }

    const std::vector<Item>& items() const { return items_; }
    std::vector<Item> take() { return std::move(items_); }

private:
    // Cut r to c; an edge that compares as NaN keeps r's own edge. Empty results are none.
    static std::optional<Rectangle> clipped(const Rectangle& r, const Rectangle& c) {
        auto larger = [](float own, float other) { float m = std::max(own, other); return m == m ? m : own; };
        auto smaller = [](float own, float other) { float m = std::min(own, other); return m == m ? m : own; };
        float left = larger(r.x, c.x);
        float top = larger(r.y, c.y);
        float right = smaller(r.x + r.width, c.x + c.width);
        float bottom = smaller(r.y + r.height, c.y + c.height);
        float w = right - left, h = bottom - top;
        if (!(w > 0) || !(h > 0)) return std::nullopt;
        return Rectangle{left, top, w, h};
    }

    std::vector<Item> items_;
    Vector offset_;
    std::optional<Rectangle> clip_;
    bool pending_ = false;
    Rectangle pending_clip_;
    Vector pending_offset_;
};

}  // namespace norve_gui

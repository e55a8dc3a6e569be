// Scrollable: a viewport onto content that may be taller (vertical), wider (horizontal) or
// both. The content is laid out unbounded along the scrolling axes and moved by the scroll
// offset, which lives in the tree state and is always used clamped to the content's extent,
// so an offset set before a layout (scroll-to by id) is never out of range when drawn. The
// scroll bar floats over the content's edge: it takes no room.
//
// The wheel scrolls 60 points per line, pixel deltas as they come; the scroller can be
// dragged. The content sees the cursor moved by the offset, and unavailable outside the
// viewport.
#pragma once

#include "norve/gui/children.hpp"

#include <optional>

namespace norve_gui {

struct ScrollbarSettings {
    float width = 10;           // the rail
    float scroller_width = 10;  // the thumb
    float margin = 0;           // between the rail and the viewport's edge
};

struct ScrollableStyle {
    Color rail = Color::transparent();
    Color scroller{0.5f, 0.5f, 0.5f, 0.6f};
    Radius scroller_radius = Radius::all(2);
};

enum class ScrollDirection { Vertical, Horizontal, Both };

struct ScrollableState final : Scrollable {
    Vector offset;                         // as set; used clamped
    std::optional<float> snap_x, snap_y;   // relative positions waiting for the next use
    std::optional<float> drag_origin;      // cursor coordinate where a scroller drag started
    float drag_start_offset = 0;

    void scroll_to(Vector o) override {
        offset = o;
        snap_x.reset();
        snap_y.reset();
    }
    void snap_to(std::optional<float> x, std::optional<float> y) override {
        if (x) snap_x = x;
        if (y) snap_y = y;
    }
};

// The message-independent part: geometry, clamping, wheel and scroller handling.
struct ScrollableSettings {
    ScrollDirection direction = ScrollDirection::Vertical;
    Length width = Length::shrink();
    Length height = Length::shrink();
    ScrollbarSettings bar;
    ScrollableStyle style;
    std::optional<WidgetId> id;

    Node layout(const WidgetCore& content, Tree& content_tree, const Limits& limits) const;
    // The offset in effect for these bounds: snaps resolved, clamped to the content.
    static Vector effective(ScrollableState& state, const Rectangle& viewport, const Rectangle& content);
    static Vector clamped(const ScrollableState& state, const Rectangle& viewport, const Rectangle& content);
    // Wheel and scroller drag; returns whether the event was used.
    bool update(ScrollableState& state, const Event& event, const Rectangle& viewport, const Rectangle& content,
                Cursor cursor, bool captured) const;
    // The vertical scroller's rectangle, if the content is taller than the viewport.
    std::optional<Rectangle> vertical_scroller(const Rectangle& viewport, const Rectangle& content, Vector offset) const;
    void draw_scrollbars(Painter& painter, const Rectangle& viewport, const Rectangle& content, Vector offset) const;
};

template <class Message>
class ScrollableArea final : public Widget<Message> {
public:
    explicit ScrollableArea(Element<Message> content) : content_(std::move(content)) {
        SizeLengths hint = content_->size_hint();
        s_.width = hint.width.fluid();
        s_.height = hint.height.fluid();
    }

    ScrollableArea&& direction(ScrollDirection d) && { s_.direction = d; return std::move(*this); }
    ScrollableArea&& width(Length w) && { s_.width = w; return std::move(*this); }
    ScrollableArea&& height(Length h) && { s_.height = h; return std::move(*this); }
    ScrollableArea&& scrollbar(ScrollbarSettings b) && { s_.bar = b; return std::move(*this); }
    ScrollableArea&& style(ScrollableStyle st) && { s_.style = st; return std::move(*this); }
    ScrollableArea&& id(WidgetId i) && { s_.id = std::move(i); return std::move(*this); }

    SizeLengths size() const override { return {s_.width, s_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override {
        return s_.layout(*content_, tree.children[0], limits);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        Rectangle bounds = layout.bounds();
        Rectangle content = layout.child(0).bounds();
        Vector offset = ScrollableSettings::clamped(tree.state_as<ScrollableState>(), bounds, content);
        {
            ClipScope clip(painter, bounds);
            TranslationScope move(painter, -offset);
            content_->draw(tree.children[0], painter, inherited, layout.child(0), inner_cursor(cursor, bounds, offset),
                                   intersection(viewport, bounds) + offset);
        }
        s_.draw_scrollbars(painter, bounds, content, offset);
    }
    Tag tag() const override { return Tag::of<ScrollableState>(); }
    std::any state() const override { return ScrollableState{}; }
    std::vector<Tree> children() const override { return content_.trees(); }
    void diff(Tree& tree) const override { content_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        auto& state = tree.state_as<ScrollableState>();
        Rectangle bounds = layout.bounds();
        Rectangle content = layout.child(0).bounds();
        Vector offset = ScrollableSettings::effective(state, bounds, content);
        operation.scrollable(s_.id ? &*s_.id : nullptr, bounds, content, offset, state);
        operation.traverse([&](Operation& op) { content_->operate(tree.children[0], layout.child(0), op); });
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        auto& state = tree.state_as<ScrollableState>();
        Rectangle bounds = layout.bounds();
        Rectangle content = layout.child(0).bounds();
        Vector offset = ScrollableSettings::effective(state, bounds, content);
        content_->update(tree.children[0], event, layout.child(0), inner_cursor(cursor, bounds, offset), shell,
                                 intersection(viewport, bounds) + offset);
        if (s_.update(state, event, bounds, content, cursor, shell.is_event_captured())) {
            shell.capture_event();
            shell.request_redraw();
        }
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        Rectangle bounds = layout.bounds();
        Vector offset = ScrollableSettings::clamped(tree.state_as<ScrollableState>(), bounds, layout.child(0).bounds());
        return content_->mouse_interaction(tree.children[0], layout.child(0), inner_cursor(cursor, bounds, offset),
                                                   intersection(viewport, bounds) + offset);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        Vector offset = ScrollableSettings::clamped(tree.state_as<ScrollableState>(), layout.bounds(), layout.child(0).bounds());
        return content_->overlay(tree.children[0], layout.child(0), translation - offset);
    }

private:
    static Cursor inner_cursor(Cursor cursor, const Rectangle& bounds, Vector offset) {
        if (!cursor.is_over(bounds)) return Cursor::unavailable();
        return Cursor::available(*cursor.point + offset);
    }

    Content<Message> content_;
    ScrollableSettings s_;
};

}  // namespace norve_gui

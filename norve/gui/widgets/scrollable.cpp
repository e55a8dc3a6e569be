/*
 * Works out where scrolled content sits and how the wheel and the scroller move it. Layout
 * measures the content without a bound along the scrolling axes, while the outer limits size the
 * viewport. Offsets in use are clamped between zero and the content's excess over the viewport,
 * and a pending snap becomes a plain offset once a call that may write the state uses it. Event
 * handling and drawing take the scroller from the same geometry, so the area to grab matches the
 * painted one.
 */
#include "norve/gui/widgets/scrollable.hpp"

namespace norve_gui {

namespace {

constexpr float points_per_line = 60;

bool vertical(ScrollDirection d) { return d != ScrollDirection::Horizontal; }
bool horizontal(ScrollDirection d) { return d != ScrollDirection::Vertical; }

Vector max_offset(const Rectangle& viewport, const Rectangle& content) {
    return {std::max(content.width - viewport.width, 0.0f), std::max(content.height - viewport.height, 0.0f)};
}

}  // namespace

Node ScrollableSettings::layout(const WidgetCore& content, Tree& content_tree, const Limits& outer) const {
    Limits limits = outer.width(width).height(height);
    Limits inner{{}, limits.max, limits.compressed_width, limits.compressed_height};
    // The content's full extent along a scrolling axis must come out of this layout, since its
    // excess over the viewport is the scroll range.
    if (vertical(direction)) inner.max.height = unbounded, inner.compressed_height = true;
    if (horizontal(direction)) inner.max.width = unbounded, inner.compressed_width = true;
    Node child = content.layout(content_tree, inner);
    Size size = limits.resolve(width, height, child.size());
    return Node(size, {std::move(child)});
}

Vector ScrollableSettings::clamped(const ScrollableState& state, const Rectangle& viewport, const Rectangle& content) {
    Vector max = max_offset(viewport, content);
    Vector o = state.offset;
    // A snap is a fraction of the scroll range and wins over the stored offset: content 1000 high
    // in a viewport of 400 has a range of 600, so 0.5 gives 300.
    if (state.snap_x) o.x = *state.snap_x * max.x;
    if (state.snap_y) o.y = *state.snap_y * max.y;
    return {std::clamp(o.x, 0.0f, max.x), std::clamp(o.y, 0.0f, max.y)};
}

Vector ScrollableSettings::effective(ScrollableState& state, const Rectangle& viewport, const Rectangle& content) {
    state.offset = clamped(state, viewport, content);
    // Cleared only once the offset has absorbed them; left set, they would override later wheel
    // and drag steps.
    state.snap_x.reset();
    state.snap_y.reset();
    return state.offset;
}

std::optional<Rectangle> ScrollableSettings::vertical_scroller(const Rectangle& viewport, const Rectangle& content,
                                                               Vector offset) const {
    if (!vertical(direction) || content.height <= viewport.height || content.height <= 0) return std::nullopt;
    // Length and travel share this ratio: viewport 400 and content 1000 give 0.4, so the scroller
    // is 160 long and at offset 600 runs from 240 to 400, the viewport's end.
    float ratio = viewport.height / content.height;
    float length = viewport.height * ratio;
    float x = viewport.x + viewport.width - bar.margin - std::max(bar.width, bar.scroller_width);
    float y = viewport.y + offset.y * ratio;
    return Rectangle{x, y, bar.scroller_width, length};
}

bool ScrollableSettings::update(ScrollableState& state, const Event& event, const Rectangle& viewport,
                                const Rectangle& content, Cursor cursor, bool captured) const {
    Vector max = max_offset(viewport, content);
    if (auto* wheel = as<mouse::WheelScrolled>(event)) {
        if (captured || !cursor.is_over(viewport)) return false;
        float step = wheel->delta.unit == ScrollDelta::Unit::Lines ? points_per_line : 1.0f;
        // The wheel's positive y scrolls towards the top: the offset shrinks.
        if (vertical(direction)) state.offset.y = std::clamp(state.offset.y - wheel->delta.y * step, 0.0f, max.y);
        if (horizontal(direction)) state.offset.x = std::clamp(state.offset.x - wheel->delta.x * step, 0.0f, max.x);
        // With horizontal scrolling alone, a wheel that reports no sideways movement scrolls by
        // its vertical delta.
        if (direction == ScrollDirection::Horizontal && wheel->delta.x == 0)
            state.offset.x = std::clamp(state.offset.x - wheel->delta.y * step, 0.0f, max.x);
        return true;  // the wheel over a scrollable never reaches what lies behind it
    }
    if (auto* press = as<mouse::ButtonPressed>(event)) {
        auto scroller = vertical_scroller(viewport, content, state.offset);
        if (press->button == MouseButton::Left && !captured && scroller && cursor.is_over(*scroller)) {
            state.drag_origin = cursor.point->y;
            state.drag_start_offset = state.offset.y;
            return true;
        }
        return false;
    }
    if (as<mouse::CursorMoved>(event)) {
        if (!state.drag_origin || !cursor.point || content.height <= 0) return false;
        float ratio = viewport.height / content.height;
        // Measured from the press, not from the previous move, so overshooting an end does not
        // shift the grip. Dividing by the ratio undoes the scroller's scale: 40 points of pointer
        // travel at 0.4 scroll by 100.
        state.offset.y = std::clamp(state.drag_start_offset + (cursor.point->y - *state.drag_origin) / ratio, 0.0f, max.y);
        return true;
    }
    if (as<mouse::ButtonReleased>(event) || as<window::Unfocused>(event)) {
        bool was = state.drag_origin.has_value();
        state.drag_origin.reset();
        // Losing window focus also ends a drag, but only a release that ended one counts as used.
        return was && as<mouse::ButtonReleased>(event);
    }
    return false;
}

void ScrollableSettings::draw_scrollbars(Painter& painter, const Rectangle& viewport, const Rectangle& content,
                                         Vector offset) const {
    auto scroller = vertical_scroller(viewport, content, offset);
    if (!scroller) return;
    if (style.rail.a > 0) {
        float x = viewport.x + viewport.width - bar.margin - bar.width;
        painter.fill_quad({{x, viewport.y, bar.width, viewport.height}, {}, {}}, style.rail);
    }
    painter.fill_quad({*scroller, {Color::transparent(), 0, style.scroller_radius}, {}}, style.scroller);
}

}  // namespace norve_gui

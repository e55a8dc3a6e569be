/*
 * Places one child inside padding and paints the style behind it, then decides how much of the
 * cursor and viewport the child may see.
 */
#include "norve/gui/widgets/container.hpp"

namespace norve_gui {

Node ContainerSettings::layout(const WidgetCore& content, Tree& content_tree, const Limits& outer) const {
    // Padding comes off last, so a maximum bounds the padded box: max_width 100 with 10 of padding
    // on each side leaves the child at most 80.
    Limits limits = outer.width(width).height(height).max_width(max_width).max_height(max_height).shrink(padding);
    Node child = content.layout(content_tree, limits.loose());
    Size inner = limits.resolve(width, height, child.size());
    child.move_to({padding.left, padding.top});
    child.align(align_x, align_y, inner);
    return Node(expand(inner, padding), {std::move(child)});
}

Inherited ContainerSettings::draw_background(Painter& painter, const Inherited& inherited, const Rectangle& bounds) const {
    // A border or shadow is enough to paint the quad, with a transparent fill when no background
    // is set.
    bool visible = style.background || (style.border.width > 0 && style.border.color.a > 0) || style.shadow.color.a > 0;
    if (visible) painter.fill_quad({bounds, style.border, style.shadow}, style.background.value_or(Color::transparent()));
    return {style.text_color.value_or(inherited.text_color)};
}

Cursor ContainerSettings::content_cursor(Cursor cursor, const Rectangle& bounds) const {
    if (clip && !cursor.is_over(bounds)) return Cursor::unavailable();
    return cursor;
}

Rectangle ContainerSettings::content_viewport(const Rectangle& viewport, const Rectangle& bounds) const {
    return clip ? intersection(viewport, bounds) : viewport;
}

}  // namespace norve_gui

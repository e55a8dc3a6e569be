/*
 * Measures and paints the closed field, then places, paints, hit-tests and scrolls the open list.
 * Laid-out text is kept in PickListState: layout prepares the label and arrow that draw paints,
 * and menu_layout prepares the rows that draw_menu paints, so each layout must come before its
 * drawing. The list functions share the row height and the scroll offset, which keeps the row
 * under the pointer the same as the row on screen.
 */
#include "norve/gui/widgets/pick_list.hpp"

namespace norve_gui {

namespace {

const char* const chevron = "\xEE\xA0\x80";  // U+E800, the built-in icon

text::Paragraph line(const std::string& content, const PickListSettings& s, float width) {
    text::Text t;
    t.content = content;
    t.font = s.font;
    t.size = s.text_size;
    t.bounds = {width, s.line_height()};
    t.wrapping = text::Wrapping::None;
    return text::Paragraph(std::move(t));
}

bool shows(const text::Paragraph& p, const std::string& content, float width) {
    return p.source().content == content && p.source().bounds.width == width;
}

}  // namespace

Node PickListSettings::layout(PickListState& state, const Limits& outer) const {
    Limits limits = outer.width(width).height(Length::shrink());
    float arrow_width = text_size;
    if (!shows(state.arrow, chevron, unbounded)) state.arrow = line(chevron, *this, unbounded);
    float widest = 0;
    // Only a Shrink field depends on its texts. Measuring every option and the placeholder, not
    // just the shown one, keeps the width steady when the selection changes.
    if (width.kind == Length::Kind::Shrink) {
        for (const auto& o : options) widest = std::max(widest, line(o, *this, unbounded).min_bounds().width);
        widest = std::max(widest, line(placeholder, *this, unbounded).min_bounds().width);
    }
    Size intrinsic{widest + arrow_width + padding.horizontal(), line_height() + padding.vertical()};
    Size size = limits.resolve(width, Length::shrink(), intrinsic);
    // An index past the end falls back to the last option, so 5 among three options shows option
    // 2; with no options the placeholder is shown.
    const std::string& shown = selected && !options.empty() ? options[std::min(*selected, options.size() - 1)] : placeholder;
    float label_width = std::max(size.width - padding.horizontal() - arrow_width, 0.0f);
    if (!shows(state.label, shown, label_width)) state.label = line(shown, *this, label_width);
    return Node(size);
}

void PickListSettings::draw(const PickListState& state, Painter& painter, const Rectangle& b) const {
    painter.fill_quad({b, style.border, {}}, style.background);
    bool placeholder_shown = !selected || options.empty();
    painter.fill_paragraph(state.label, {b.x + padding.left, b.y + padding.top},
                           placeholder_shown ? style.placeholder_color : style.text_color);
    float arrow_x = b.x + b.width - padding.right - state.arrow.min_bounds().width;
    painter.fill_paragraph(state.arrow, {arrow_x, b.y + padding.top}, style.arrow_color);
}

Node PickListSettings::menu_layout(PickListState& state, const Rectangle& field, Size window) const {
    float height = row_height() * float(options.size());
    float below = window.height - (field.y + field.height);
    // Below is preferred if the list fits there or has at least as much room as above. A 200-high
    // list with 120 below and 300 above opens upwards, its top at 300 - 200 = 100.
    bool downwards = height <= below || below >= field.y;
    float room = downwards ? below : field.y;
    float shown = std::min(height, std::max(room, 0.0f));
    Node n(Size{field.width, shown});
    n.move_to({field.x, downwards ? field.y + field.height : field.y - shown});
    state.rows.clear();
    for (const auto& o : options) state.rows.push_back(line(o, *this, field.width - padding.horizontal()));
    return n;
}

void PickListSettings::draw_menu(const PickListState& state, Painter& painter, const Rectangle& menu) const {
    painter.fill_quad({menu, menu_style.border, menu_style.shadow}, menu_style.background);
    ClipScope clip(painter, menu);
    for (size_t i = 0; i < state.rows.size(); ++i) {
        Rectangle row{menu.x, menu.y + row_height() * float(i) - state.scroll, menu.width, row_height()};
        // The selected row keeps its own colours even while hovered.
        bool chosen = selected && *selected == i;
        if (chosen || state.hovered == i)
            painter.fill_quad({row, {}, {}}, chosen ? menu_style.selected_background : menu_style.hovered_background);
        painter.fill_paragraph(state.rows[i], {row.x + padding.left, row.y + padding.top},
                               chosen                  ? menu_style.selected_text_color
                               : state.hovered == i ? menu_style.hovered_text_color
                                                    : menu_style.text_color);
    }
}

std::optional<size_t> PickListSettings::row_at(const PickListState& state, const Rectangle& menu, Point p) const {
    // Being inside the menu keeps the offset from going negative before the unsigned cast, and the
    // height test prevents a division by zero.
    if (!contains(menu, p) || row_height() <= 0) return std::nullopt;
    // With rows 20 high, a scroll of 10 and a point 35 below the menu's top, (35 + 10) / 20 gives
    // row 2.
    size_t row = size_t((p.y - menu.y + state.scroll) / row_height());
    if (row >= options.size()) return std::nullopt;
    return row;
}

void PickListSettings::scroll_menu(PickListState& state, const Rectangle& menu, ScrollDelta delta) const {
    float step = delta.unit == ScrollDelta::Unit::Lines ? row_height() : 1.0f;
    // Ten rows of 20 in a menu 150 high can scroll by at most 50; a list that fits gets 0 and
    // stays put.
    float most = std::max(row_height() * float(options.size()) - menu.height, 0.0f);
    state.scroll = std::clamp(state.scroll - delta.y * step, 0.0f, most);
}

}  // namespace norve_gui

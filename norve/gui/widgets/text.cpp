/*
 * Shapes a paragraph during layout, keeps it in the tree state and paints that same paragraph in
 * draw, so layout has to run first. When only the room has changed, the stored paragraph is
 * resized instead of being built again.
 */
#include "norve/gui/widgets/text.hpp"

namespace norve_gui {

namespace {

// Same text apart from the room offered: the shaped paragraph can be re-fitted.
bool same_shaping(const text::Text& a, const text::Text& b) {
    return a.content == b.content && a.font == b.font && a.size == b.size && a.line_height == b.line_height &&
           a.horizontal == b.horizontal && a.vertical == b.vertical && a.wrapping == b.wrapping;
}

void fit(TextState& state, Size room) {
    // The recorded room must change together with the paragraph, or this test would skip a resize
    // that is needed.
    if (state.room == room) return;
    state.paragraph.resize(room);
    state.room = room;
}

}  // namespace

Node TextSettings::layout(Tree& tree, const Limits& outer) const {
    auto& state = tree.state_as<TextState>();
    Limits limits = outer.width(width).height(height);
    Size room = limits.max;
    // The flag keeps a default paragraph, never shaped, from passing as a match for the text.
    if (state.shaped && same_shaping(state.paragraph.source(), text)) {
        fit(state, room);
    } else {
        text::Text t = text;
        t.bounds = room;
        state.paragraph = text::Paragraph(std::move(t));
        state.shaped = true;
        state.room = room;
    }
    Size size = limits.resolve(width, height, state.paragraph.min_bounds());
    // Alignment places the lines within the paragraph's bounds: give it the final box.
    if (text.horizontal != text::Alignment::Start || text.vertical != text::Alignment::Start) fit(state, size);
    return Node(size);
}

void TextSettings::draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout) const {
    const auto& state = tree.state_as<TextState>();
    painter.fill_paragraph(state.paragraph, layout.position(), color.value_or(inherited.text_color));
}

}  // namespace norve_gui

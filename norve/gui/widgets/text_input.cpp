/*
 * Lays out, paints and edits a single line of text whose caret is a byte offset into the value.
 * Layout reshapes the paragraph when the shown text, size or font differs and pulls the caret back
 * onto a grapheme boundary. Events change focus and caret in the state directly, but a changed
 * value is only returned in the edit for the caller to apply. Pointer hits and caret painting rely
 * on the paragraph from the last layout, so a new value needs a layout before either.
 */
#include "norve/gui/widgets/text_input.hpp"

#include <algorithm>

namespace norve_gui {

namespace {

// Finds the last boundary strictly before the position, or 0 at the start: with boundaries 0, 1
// and 4, position 4 gives 1.
size_t previous_boundary(const std::vector<size_t>& b, size_t at) {
    auto it = std::lower_bound(b.begin(), b.end(), at);
    return it == b.begin() ? 0 : *std::prev(it);
}

// Finds the first boundary strictly after the position and stays on the last one at the end; the
// list must not be empty.
size_t next_boundary(const std::vector<size_t>& b, size_t at) {
    auto it = std::upper_bound(b.begin(), b.end(), at);
    return it == b.end() ? b.back() : *it;
}

}  // namespace

Node TextInputSettings::layout(TextInputState& state, const Limits& outer) const {
    Limits limits = outer.width(width).height(Length::shrink());
    float line = text::LineHeight{}.points(text_size);
    const std::string& shown = value.empty() ? placeholder : value;
    if (state.paragraph.source().content != shown || state.paragraph.source().size != text_size ||
        !(state.paragraph.source().font == font)) {
        text::Text t;
        t.content = shown;
        t.font = font;
        t.size = text_size;
        t.wrapping = text::Wrapping::None;
        state.paragraph = text::Paragraph(std::move(t));
    }
    // The caret stays on the value as it is now (the application may have changed it).
    auto bounds = text::grapheme_boundaries(text::repair_utf8(value));
    // This cap has to come before the addition below: focusing sets the caret to the largest
    // value, and adding one to that would wrap to 0.
    if (state.caret > bounds.back()) state.caret = bounds.back();
    // Searching from one byte further keeps a caret that is already on a boundary. With boundaries
    // 0, 1 and 4, caret 4 stays at 4 and caret 3 falls back to 1.
    state.caret = previous_boundary(bounds, state.caret + 1);
    Size intrinsic{state.paragraph.min_bounds().width + padding.horizontal(), line + padding.vertical()};
    return Node(limits.resolve(width, Length::shrink(), intrinsic));
}

void TextInputSettings::draw(const TextInputState& state, Painter& painter, const Rectangle& b) const {
    painter.fill_quad({b, state.focused ? style.focused_border : style.border, {}}, style.background);
    ClipScope clip(painter, b);
    Point origin{b.x + padding.left, b.y + padding.top};
    painter.fill_paragraph(state.paragraph, origin, value.empty() ? style.placeholder_color : style.value_color);
    if (!state.focused) return;
    // With an empty value the paragraph holds the placeholder, so the caret is put at the origin
    // instead of being looked up in it.
    Point caret = value.empty() ? Point{} : state.paragraph.caret(state.caret);
    painter.fill_quad({{origin.x + caret.x, origin.y + caret.y, 1, state.paragraph.line_height()}, {}, {}}, style.caret_color);
}

TextEdit TextInputSettings::update(TextInputState& state, const Event& event, const Rectangle& b, Cursor cursor,
                                   bool captured) const {
    TextEdit edit;
    std::string current = text::repair_utf8(value);
    auto boundaries = text::grapheme_boundaries(current);
    if (auto* press = as<mouse::ButtonPressed>(event)) {
        if (press->button != MouseButton::Left) return edit;
        // A left press elsewhere, or one already captured, takes the focus away.
        state.focused = !captured && cursor.is_over(b);
        if (state.focused) {
            Point local{cursor.point->x - b.x - padding.left, cursor.point->y - b.y - padding.top};
            state.caret = value.empty() ? 0 : state.paragraph.hit_test(local);
            edit.capture = true;
        }
        return edit;
    }
    if (as<window::Unfocused>(event)) return edit;  // focus comes back with the window
    if (!state.focused || captured) return edit;
    auto* key = as<keyboard::KeyPressed>(event);
    if (!key) return edit;
    // The caret may still be past the end if no layout has run since focusing, and substr throws
    // for a start beyond the size.
    size_t caret = std::min(state.caret, current.size());
    edit.capture = true;
    if (key->key.kind == Key::Kind::Named) {
        switch (key->key.named) {
        case NamedKey::Enter: edit.submit = true; break;
        case NamedKey::Backspace:
            if (caret > 0) {
                size_t from = previous_boundary(boundaries, caret);
                edit.value = current.substr(0, from) + current.substr(caret);
                state.caret = from;
            }
            break;
        case NamedKey::Delete:
            if (caret < current.size()) edit.value = current.substr(0, caret) + current.substr(next_boundary(boundaries, caret));
            break;
        case NamedKey::ArrowLeft: state.caret = previous_boundary(boundaries, caret); break;
        case NamedKey::ArrowRight: state.caret = next_boundary(boundaries, caret); break;
        case NamedKey::Home: state.caret = 0; break;
        case NamedKey::End: state.caret = current.size(); break;
        default: edit.capture = false; break;
        }
        if (key->key.named != NamedKey::Space || key->text.empty()) return edit;
    }
    // Typed text, without control characters (a tab or a line break has no place here).
    std::string typed;
    // The cast keeps the bytes of multi-byte characters, which would be negative where char is
    // signed and fail the comparison.
    for (char c : text::repair_utf8(key->text))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) typed += c;
    if (typed.empty() || key->modifiers.ctrl) {
        // A key that types nothing, or is held with Control, ends up uncaptured and stays
        // available to others.
        edit.capture = key->key.kind == Key::Kind::Named && edit.capture;
        return edit;
    }
    edit.value = current.substr(0, caret) + typed + current.substr(caret);
    // Advances by bytes, not characters: a two-byte letter typed at caret 1 leaves it at 3.
    state.caret = caret + typed.size();
    edit.capture = true;
    return edit;
}

}  // namespace norve_gui

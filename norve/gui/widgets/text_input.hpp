// Text input: one line of editable text. A left press on it focuses it and puts the caret
// at the nearest grapheme boundary; a left press anywhere else unfocuses it (every press
// moves the focus). While focused, typed text is inserted at the caret, Backspace and
// Delete remove whole grapheme clusters, arrows, Home and End move the caret, and Enter
// publishes the submit message. The value is the application's: every edit publishes the
// new text and the next view passes it back. Until that view comes the field edits its own
// copy, so keys that arrive together (fast typing, within one frame) each apply to the text
// the key before left, in order. Operations see it as a text input with its id, so
// focus-by-id reaches it.
#pragma once

#include "norve/gui/widget.hpp"

#include <functional>
#include <optional>
#include <string>

namespace norve_gui {

struct TextInputStyle {
    Color background{0.11f, 0.125f, 0.135f, 1};
    Border border{{0.08f, 0.09f, 0.1f, 1}, 1, Radius::all(3)};
    Border focused_border{{0.96f, 0.45f, 0.2f, 1}, 1, Radius::all(3)};
    Color value_color{0.83f, 0.86f, 0.87f, 1};
    Color placeholder_color{0.53f, 0.59f, 0.61f, 1};
    Color caret_color{0.83f, 0.86f, 0.87f, 1};
};

struct TextInputState final : Focusable {
    bool focused = false;
    size_t caret = 0;  // byte offset into the value, on a grapheme boundary
    text::Paragraph paragraph;

    bool is_focused() const override { return focused; }
    void focus() override { focused = true; caret = std::string::npos; }  // at the end, once known
    void unfocus() override { focused = false; }
};

// What an event does to the value; nullopt when the value stays.
struct TextEdit {
    std::optional<std::string> value;
    bool submit = false;
    bool capture = false;
};

struct TextInputSettings {
    std::string placeholder;
    std::string value;
    float text_size = text::DEFAULT_SIZE;
    text::Font font{};
    Padding padding = Padding::all(5);
    Length width = Length::fill();
    TextInputStyle style;
    std::optional<WidgetId> id;

    Node layout(TextInputState& state, const Limits& limits) const;
    void draw(const TextInputState& state, Painter& painter, const Rectangle& bounds) const;
    TextEdit update(TextInputState& state, const Event& event, const Rectangle& bounds, Cursor cursor, bool captured) const;
};

template <class Message>
class TextInput final : public Widget<Message> {
public:
    TextInput(std::string placeholder, std::string value) {
        s_.placeholder = std::move(placeholder);
        s_.value = std::move(value);
    }

    TextInput&& id(WidgetId i) && { s_.id = std::move(i); return std::move(*this); }
    TextInput&& on_input(std::function<Message(std::string)> f) && { on_input_ = std::move(f); return std::move(*this); }
    TextInput&& on_submit(Message m) && { on_submit_ = std::move(m); return std::move(*this); }
    TextInput&& size(float points) && { s_.text_size = points; return std::move(*this); }
    TextInput&& font(text::Font f) && { s_.font = f; return std::move(*this); }
    TextInput&& padding(Padding p) && { s_.padding = p; return std::move(*this); }
    TextInput&& width(Length w) && { s_.width = w; return std::move(*this); }
    TextInput&& style(TextInputStyle st) && { s_.style = st; return std::move(*this); }

    SizeLengths size() const override { return {s_.width, Length::shrink()}; }
    Node layout(Tree& tree, const Limits& limits) const override { return s_.layout(tree.state_as<TextInputState>(), limits); }
    void draw(const Tree& tree, Painter& painter, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        s_.draw(tree.state_as<TextInputState>(), painter, layout.bounds());
    }
    Tag tag() const override { return Tag::of<TextInputState>(); }
    std::any state() const override { return TextInputState{}; }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        operation.text_input(s_.id ? &*s_.id : nullptr, layout.bounds(), tree.state_as<TextInputState>());
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle&) override {
        TextEdit edit = s_.update(tree.state_as<TextInputState>(), event, layout.bounds(), cursor, shell.is_event_captured());
        if (edit.value) {
            s_.value = *edit.value;
            shell.invalidate_layout();  // the caret and the shown text follow the copy
            if (on_input_) shell.publish(on_input_(*edit.value));
        }
        if (edit.submit && on_submit_) shell.publish(*on_submit_);
        if (edit.capture) {
            shell.capture_event();
            shell.request_redraw();
        }
    }
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&) const override {
        return cursor.is_over(layout.bounds()) ? Interaction::Text : Interaction::None;
    }

private:
    TextInputSettings s_;
    std::function<Message(std::string)> on_input_;
    std::optional<Message> on_submit_;
};

}  // namespace norve_gui

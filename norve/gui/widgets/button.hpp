// Button: content inside padding that publishes its message when pressed and released over
// it with the left button. Without a message it is disabled: drawn in its disabled style and
// deaf to the pointer. The style is a function of the status, so hover and press looks come
// from one place.
#pragma once

#include "norve/gui/widgets/container.hpp"

#include <functional>

namespace norve_gui {

enum class ButtonStatus { Active, Hovered, Pressed, Disabled };

struct ButtonStyle {
    // When empty, the quad is still painted with a transparent fill if the border or shadow is
    // visible.
    std::optional<Color> background;
    Color text_color{0, 0, 0, 1};
    Border border;
    Shadow shadow;
    bool operator==(const ButtonStyle&) const = default;
};

using ButtonStyleFn = std::function<ButtonStyle(ButtonStatus)>;

// The tree state: a press began on the button and has not been released yet.
struct ButtonState {
    bool pressed = false;
};

// A press starts on the button when it is enabled, the event is not taken yet and the cursor
// is over it; the release publishes only over the button. Returns whether to publish.
bool button_update(ButtonState& state, const Event& event, const Rectangle& bounds, Cursor cursor, bool enabled,
                   bool captured, bool& capture);
ButtonStatus button_status(const ButtonState& state, const Rectangle& bounds, Cursor cursor, bool enabled);

// The single content sits at index 0 of both the state tree and the layout. Most methods index
// tree.children[0] unchecked, so the tree must have been built or diffed from this widget before
// they run.
template <class Message>
class Button final : public Widget<Message> {
public:
    // The element must hold a widget, because its size hint is read at once. The lengths taken
    // from it are only a start: width() and height() replace them.
    explicit Button(Element<Message> content) : content_(std::move(content)) {
        SizeLengths hint = content_->size_hint();
        geometry_.width = hint.width.fluid();
        geometry_.height = hint.height.fluid();
        geometry_.padding = {5, 10, 5, 10};
    }

    // The setters work on an rvalue and return a reference to the same button, so a chain begun on
    // a temporary must be moved into its final place before the full expression ends.
    Button&& on_press(Message m) && { on_press_ = std::move(m); return std::move(*this); }
    // An empty optional disables the button, since drawing, updating and the pointer shape all
    // test on_press_ for a value.
    Button&& on_press_maybe(std::optional<Message> m) && { on_press_ = std::move(m); return std::move(*this); }
    Button&& width(Length w) && { geometry_.width = w; return std::move(*this); }
    Button&& height(Length h) && { geometry_.height = h; return std::move(*this); }
    Button&& padding(Padding p) && { geometry_.padding = p; return std::move(*this); }
    Button&& style(ButtonStyleFn f) && { style_ = std::move(f); return std::move(*this); }
    Button&& clip(bool c) && { geometry_.clip = c; return std::move(*this); }

    SizeLengths size() const override { return {geometry_.width, geometry_.height}; }
    Node layout(Tree& tree, const Limits& limits) const override {
        return geometry_.layout(*content_, tree.children[0], limits);
    }
    void draw(const Tree& tree, Painter& painter, const Inherited& inherited, Layout layout, Cursor cursor,
              const Rectangle& viewport) const override {
        Rectangle bounds = layout.bounds();
        ButtonStyle st = current_style(tree, bounds, cursor);
        // The quad is skipped when nothing of it would show. With no background, a border of width
        // 1 and alpha 0 paints nothing, while the same border at alpha 1 does.
        if (st.background || (st.border.width > 0 && st.border.color.a > 0) || st.shadow.color.a > 0)
            painter.fill_quad({bounds, st.border, st.shadow}, st.background.value_or(Color::transparent()));
        // The content inherits the style's text colour, so the colour handed down to the button
        // stops here.
        Inherited inner{st.text_color};
        Cursor c = geometry_.content_cursor(cursor, bounds);
        // The clip lasts as long as the scope object, so the content has to be drawn inside this
        // block.
        if (geometry_.clip) {
            ClipScope scope(painter, bounds);
            content_->draw(tree.children[0], painter, inner, layout.child(0), c, viewport);
        } else {
            content_->draw(tree.children[0], painter, inner, layout.child(0), c, viewport);
        }
        (void)inherited;
    }
    // Must name the type that state() returns: a matching tag keeps the stored value, and state_as
    // throws std::bad_any_cast if that value has another type.
    Tag tag() const override { return Tag::of<ButtonState>(); }
    std::any state() const override { return ButtonState{}; }
    std::vector<Tree> children() const override { return content_.trees(); }
    // Replaces the leaf default, which would clear the children and leave no tree.children[0] to
    // index.
    void diff(Tree& tree) const override { content_.diff(tree); }
    void operate(Tree& tree, Layout layout, Operation& operation) const override {
        operation.container(nullptr, layout.bounds());
        operation.traverse([&](Operation& op) { content_->operate(tree.children[0], layout.child(0), op); });
    }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        // The content goes first, so a press that a nested widget captures already counts as
        // captured below and does not press this button as well.
        content_->update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
        bool capture = false;
        bool publish = button_update(tree.state_as<ButtonState>(), event, layout.bounds(), cursor, on_press_.has_value(),
                                     shell.is_event_captured(), capture);
        // Capture is set just where a press starts or is released, which is when the pressed look
        // can change, so a new frame is requested along with it.
        if (capture) {
            shell.capture_event();
            shell.request_redraw();
        }
        // on_press_ has a value here, because button_update returns false for a disabled button.
        // The message is copied out, so the next click can publish it again.
        if (publish) shell.publish(*on_press_);
    }
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&) const override {
        return on_press_ && cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
    }
    // The button opens no overlay itself. It adds nothing to the translation, as it does not
    // scroll its content.
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        return content_->overlay(tree.children[0], layout.child(0), translation);
    }

private:
    // The status is worked out afresh at each draw from the stored press and the current cursor,
    // so hovering needs no state of its own.
    ButtonStyle current_style(const Tree& tree, const Rectangle& bounds, Cursor cursor) const {
        ButtonStatus status = button_status(tree.state_as<ButtonState>(), bounds, cursor, on_press_.has_value());
        // A custom function replaces the built-in look entirely; none of the defaults below are
        // merged into its result.
        if (style_) return style_(status);
        ButtonStyle st;
        // Hovered and Pressed share the last colour, so the built-in look does not tell them
        // apart.
        st.background = status == ButtonStatus::Disabled ? Color{0.5f, 0.5f, 0.5f, 0.5f}
                        : status == ButtonStatus::Active ? Color{0.2f, 0.22f, 0.24f, 1}
                                                         : Color{0.26f, 0.28f, 0.3f, 1};
        st.text_color = {0.83f, 0.86f, 0.87f, status == ButtonStatus::Disabled ? 0.35f : 1.0f};
        st.border.radius = Radius::all(2);
        return st;
    }

    Content<Message> content_;
    std::optional<Message> on_press_;
    ContainerSettings geometry_;
    // Empty means the built-in look of current_style.
    ButtonStyleFn style_;
};

}  // namespace norve_gui

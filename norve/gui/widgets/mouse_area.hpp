// Pointer area: publishes messages for what the pointer does over its content, which it
// otherwise leaves alone. Entering and leaving follow the cursor the area sees on every
// event, so an opaque layer or an overlay appearing above it counts as leaving. Presses,
// releases and the wheel publish only when no earlier widget took the event, and then
// capture it.
#pragma once

#include "norve/gui/widgets/wrapper.hpp"

#include <functional>
#include <optional>

namespace norve_gui {

// Kept in the widget tree rather than in the widget, so that one event can be compared with the
// previous one and only a change is published.
struct MouseAreaState {
    bool hovered = false;
};

template <class Message>
class MouseArea final : public Wrapper<Message> {
public:
    explicit MouseArea(Element<Message> content) : Wrapper<Message>(std::move(content)) {}

    MouseArea&& on_press(Message m) && { on_press_ = std::move(m); return std::move(*this); }
    MouseArea&& on_release(Message m) && { on_release_ = std::move(m); return std::move(*this); }
    MouseArea&& on_right_press(Message m) && { on_right_press_ = std::move(m); return std::move(*this); }
    MouseArea&& on_enter(Message m) && { on_enter_ = std::move(m); return std::move(*this); }
    MouseArea&& on_exit(Message m) && { on_exit_ = std::move(m); return std::move(*this); }
    // Called once for each wheel event that is over the area and not yet captured, to build the
    // message from that event's delta.
    MouseArea&& on_scroll(std::function<Message(ScrollDelta)> f) && { on_scroll_ = std::move(f); return std::move(*this); }
    MouseArea&& interaction(Interaction i) && { interaction_ = i; return std::move(*this); }

    Tag tag() const override { return Tag::of<MouseAreaState>(); }
    std::any state() const override { return MouseAreaState{}; }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        // The content goes first so that it can capture the event; a button inside the area then
        // keeps its press from also publishing on_press. The layout is passed on as it is, since
        // the area adds no box of its own.
        this->content_->update(tree.children[0], event, layout, cursor, shell, viewport);
        auto& state = tree.state_as<MouseAreaState>();
        bool over = cursor.is_over(layout.bounds());
        // This runs before the capture check, so hovering stays right even for events another
        // widget took. The flag is updated whether or not a message is set; moving in, around and
        // out publishes on_enter once and on_exit once.
        if (over != state.hovered) {
            state.hovered = over;
            if (over && on_enter_) shell.publish(*on_enter_);
            if (!over && on_exit_) shell.publish(*on_exit_);
        }
        if (!over || shell.is_event_captured()) return;
        // Null means the event is of no interest here, while a pointer to an empty optional means
        // no message was set for it. Both end without capturing.
        const std::optional<Message>* message = nullptr;
        // Declared outside the branches because message may point to it until the publish below.
        std::optional<Message> scrolled;
        if (auto* press = as<mouse::ButtonPressed>(event)) {
            message = press->button == MouseButton::Left ? &on_press_ : press->button == MouseButton::Right ? &on_right_press_ : nullptr;
        } else if (auto* release = as<mouse::ButtonReleased>(event)) {
            // A release counts wherever its press happened; no earlier press over the area is
            // required.
            message = release->button == MouseButton::Left ? &on_release_ : nullptr;
        } else if (auto* wheel = as<mouse::WheelScrolled>(event); wheel && on_scroll_) {
            scrolled = on_scroll_(wheel->delta);
            message = &scrolled;
        }
        if (message && *message) {
            shell.publish(**message);
            shell.capture_event();
        }
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        Interaction inner = this->content_->mouse_interaction(tree.children[0], layout, cursor, viewport);
        // The content's own pointer shape wins, and the configured one fills in only where the
        // content asks for none.
        if (inner != Interaction::None || !cursor.is_over(layout.bounds())) return inner;
        return interaction_;
    }

private:
    std::optional<Message> on_press_, on_release_, on_right_press_, on_enter_, on_exit_;
    std::function<Message(ScrollDelta)> on_scroll_;
    Interaction interaction_ = Interaction::None;
};

}  // namespace norve_gui

// Shortcut: its content, plus one named key that publishes a message when no widget took
// the key press first. The content sees every event before the shortcut does, so a focused
// text field types the key instead and an open panel's own keys win. A press with Control
// or Alt held is another key and leaves the shortcut alone.
#pragma once

#include "norve/gui/widgets/wrapper.hpp"

namespace norve_gui {

template <class Message>
class Shortcut final : public Wrapper<Message> {
public:
    Shortcut(Element<Message> content, NamedKey key, Message message)
        : Wrapper<Message>(std::move(content)), key_(key), message_(std::move(message)) {}

    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        this->content_->update(tree.children[0], event, layout, cursor, shell, viewport);
        const auto* pressed = as<keyboard::KeyPressed>(event);
        if (pressed == nullptr || !pressed->key.is(key_) || shell.is_event_captured()) return;
        if (pressed->modifiers.ctrl || pressed->modifiers.alt) return;
        shell.publish(message_);
        shell.capture_event();
    }

private:
    NamedKey key_;
    Message message_;
};

}  // namespace norve_gui

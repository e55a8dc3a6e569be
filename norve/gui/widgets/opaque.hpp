// Opaque: its content, made solid to the pointer. Pointer events over it are captured after
// the content has seen them, and it asks for a pointer shape wherever the cursor is over it,
// so nothing in a stack layer below reacts (stack.hpp). Keyboard events pass untouched.
#pragma once

#include "norve/gui/widgets/wrapper.hpp"

namespace norve_gui {

template <class Message>
class Opaque final : public Wrapper<Message> {
public:
    explicit Opaque(Element<Message> content) : Wrapper<Message>(std::move(content)) {}

    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle& viewport) override {
        this->content_->update(tree.children[0], event, layout, cursor, shell, viewport);
        if (std::holds_alternative<mouse::Event>(event) && cursor.is_over(layout.bounds())) shell.capture_event();
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport) const override {
        Interaction inner = this->content_->mouse_interaction(tree.children[0], layout, cursor, viewport);
        if (inner != Interaction::None) return inner;
        return cursor.is_over(layout.bounds()) ? Interaction::Idle : Interaction::None;
    }
};

}  // namespace norve_gui

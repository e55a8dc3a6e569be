// The bridge between the editor's own widgets and the GUI toolkit.
//
// Each widget of this module is a plain value (rebuilt with every view) with non-template
// members: its size, its layout, how it draws through the painter, the layout components it
// reports, and how an event changes its tree state into a Reaction (what it sends, whether
// it takes the event, whether it wants a redraw). Custom<Message, W> turns such a value into
// a toolkit widget for any editor message type that can carry a parameter gesture and a
// width-help notice, so the widgets do not depend on the editor's message type and their
// logic is tested without one. The measuring pass draws into a painter that paints
// nothing, so the same code serves both renderers.
#pragma once

#include "layout.hpp"
#include "norve/editor/param_gesture.hpp"
#include "norve/gui/widget.hpp"

#include <cstdint>
#include <tuple>
#include <variant>
#include <vector>

namespace widgets {

// The editor shows (or stops showing) the stereo-width help of a knob.
struct WidthHelp {
    uint32_t id = 0;
    bool shown = false;
    bool operator==(const WidthHelp&) const = default;
    auto fields() const { return std::tie(id, shown); }  // the editor message's debug text
};

using Sent = std::variant<norve_editor::ParamMessage, WidthHelp>;

struct Reaction {
    std::vector<Sent> sent;
    bool captured = false;
    bool redraw = false;
};

// A leaf's node: its lengths resolved in the limits, with `intrinsic` as its content.
norve_gui::Node leaf(const norve_gui::Limits& limits, norve_gui::SizeLengths lengths, norve_gui::Size intrinsic);

// Reports each component through the toolkit's custom operation, with its own bounds.
void report(norve_gui::Operation& operation, std::vector<layout::Component> components);

template <class M>
concept EditorMessage = std::is_constructible_v<M, norve_editor::ParamMessage> && std::is_constructible_v<M, WidthHelp>;

struct NoState {};

template <class W>
using StateOf = typename W::State;

template <EditorMessage Message, class W>
class Custom final : public norve_gui::Widget<Message> {
public:
    explicit Custom(W w) : w_(std::move(w)) {}

    norve_gui::SizeLengths size() const override { return w_.lengths(); }
    norve_gui::Node layout(norve_gui::Tree&, const norve_gui::Limits& limits) const override { return w_.layout(limits); }
    void draw(const norve_gui::Tree&, norve_gui::Painter& painter, const norve_gui::Inherited&, norve_gui::Layout layout,
              norve_gui::Cursor, const norve_gui::Rectangle&) const override {
        w_.draw(painter, layout.bounds());
    }
    norve_gui::Tag tag() const override {
        if constexpr (std::is_same_v<StateOf<W>, NoState>) return norve_gui::Tag::stateless();
        else return norve_gui::Tag::of<StateOf<W>>();
    }
    std::any state() const override {
        if constexpr (std::is_same_v<StateOf<W>, NoState>) return {};
        else return StateOf<W>{};
    }
    void operate(norve_gui::Tree&, norve_gui::Layout layout, norve_gui::Operation& operation) const override {
        report(operation, w_.components(layout.bounds()));
    }
    void update(norve_gui::Tree& tree, const norve_gui::Event& event, norve_gui::Layout layout, norve_gui::Cursor cursor,
                norve_gui::Shell<Message>& shell, const norve_gui::Rectangle&) override {
        if constexpr (!std::is_same_v<StateOf<W>, NoState>) {
            Reaction r = w_.update(tree.state_as<StateOf<W>>(), event, layout.bounds(), cursor);
            for (auto& s : r.sent) std::visit([&](auto& m) { shell.publish(Message(std::move(m))); }, s);
            if (r.captured) shell.capture_event();
            if (r.redraw) shell.request_redraw();
        }
    }
    norve_gui::Interaction mouse_interaction(const norve_gui::Tree& tree, norve_gui::Layout layout,
                                             norve_gui::Cursor cursor, const norve_gui::Rectangle&) const override {
        if constexpr (std::is_same_v<StateOf<W>, NoState>) return norve_gui::Interaction::None;
        else return w_.interaction(tree.state_as<StateOf<W>>(), layout.bounds(), cursor);
    }

private:
    W w_;
};

// The element of a widget value, for an editor message type.
template <EditorMessage Message, class W>
norve_gui::Element<Message> element(W w) {
    return norve_gui::Element<Message>(Custom<Message, W>(std::move(w)));
}

}  // namespace widgets

// The editor's small panel widgets.
//
// Field is the translucent panel behind a pedal's row of knobs, a round hole at every knob
// (the knob centres are found in the laid-out content, looking through a single wrapping
// child). Rolling rolls one short text out of its box while the next rolls in. PowerIcon,
// Dot and InfoIcon are button faces that take no events. Modal wraps an overlay panel: it
// focuses the panel's field whenever the requested focus changes (not on every rebuild,
// or typing would keep losing the caret) and closes the panel on Escape before any field
// sees it. Inert shows a pick list that cannot react. Field, Modal and Inert are templates
// over the editor's message type because they hold the content element.
#pragma once

#include "norve/gui/widgets/wrapper.hpp"

#include "widgets/custom.hpp"

#include "norve/gui/children.hpp"
#include "norve/gui/path.hpp"

#include <optional>
#include <string>

namespace widgets {

// The centre of the first leaf below a node (following first children down).
norve_gui::Point first_leaf(norve_gui::Layout layout);
// The knob centres of a laid-out row: one child looks through to it; several give each
// child's first leaf; none gives the node's own centre.
std::vector<norve_gui::Point> knob_centers(norve_gui::Layout layout);

// The field's panel in a frame w x h, with holes at the centres (frame coordinates).
norve_gui::path::Geometry field_panel(float w, float h, norve_gui::Color colour, const std::vector<norve_gui::Point>& holes);

struct Rolling {
    using State = NoState;

    norve_gui::text::Font font;
    std::string outgoing;
    std::string incoming;
    norve_gui::Color colour;
    float progress = 0;   // 0..1
    float direction = 1;  // +1 down, -1 up
    float size = 14;
    float line_height = 18;
    float width = 20;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

struct PowerIcon {
    using State = NoState;

    float glow = 0;      // how far the slot is switched on
    float presence = 0;  // how far the slot holds an effect

    norve_gui::path::Geometry drawing() const;
    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

struct Dot {
    using State = NoState;

    norve_gui::Color colour;
    bool filled = false;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

struct InfoIcon {
    using State = NoState;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

// Single-child widgets here override only what they change of the toolkit's Wrapper.
using norve_gui::Wrapper;

template <class Message>
class Field final : public Wrapper<Message> {
public:
    Field(norve_gui::Element<Message> content, norve_gui::Color colour) : Wrapper<Message>(std::move(content)), colour_(colour) {}

    // The panel, then the content.
    void draw(const norve_gui::Tree& tree, norve_gui::Painter& painter, const norve_gui::Inherited& inherited,
              norve_gui::Layout layout, norve_gui::Cursor cursor, const norve_gui::Rectangle& viewport) const override {
        const norve_gui::Rectangle b = layout.bounds();
        std::vector<norve_gui::Point> holes = knob_centers(layout);
        for (auto& h : holes) h = {h.x - b.x, h.y - b.y};
        painter.draw_geometry(field_panel(b.width, b.height, colour_, holes), {b.x, b.y});
        Wrapper<Message>::draw(tree, painter, inherited, layout, cursor, viewport);
    }

private:
    norve_gui::Color colour_;
};

template <class Message>
class Modal final : public Wrapper<Message> {
public:
    Modal(std::optional<norve_gui::WidgetId> focus, Message on_close, norve_gui::Element<Message> content)
        : Wrapper<Message>(std::move(content)), focus_(std::move(focus)), on_close_(std::move(on_close)) {}

    using Applied = std::optional<norve_gui::WidgetId>;  // the focus last applied

    // In a layer of its own, so the panel lies over everything drawn before it.
    void draw(const norve_gui::Tree& tree, norve_gui::Painter& painter, const norve_gui::Inherited& inherited,
              norve_gui::Layout layout, norve_gui::Cursor cursor, const norve_gui::Rectangle& viewport) const override {
        norve_gui::LayerScope above(painter);
        Wrapper<Message>::draw(tree, painter, inherited, layout, cursor, viewport);
    }
    norve_gui::Tag tag() const override { return norve_gui::Tag::of<Applied>(); }
    std::any state() const override { return Applied{}; }
    void update(norve_gui::Tree& tree, const norve_gui::Event& event, norve_gui::Layout layout, norve_gui::Cursor cursor,
                norve_gui::Shell<Message>& shell, const norve_gui::Rectangle& viewport) override {
        Applied& applied = tree.state_as<Applied>();
        if (applied != focus_) {
            applied = focus_;
            if (focus_) {
                norve_gui::FocusById focus(*focus_);
                this->content_->operate(tree.children[0], layout, focus);
            }
        }
        // With panels stacked, the top one takes the Escape and only it closes.
        if (auto* key = norve_gui::as<norve_gui::keyboard::KeyPressed>(event);
            key && key->key.is(norve_gui::NamedKey::Escape) && !shell.is_event_captured()) {
            shell.publish(on_close_);
            shell.capture_event();
            return;
        }
        Wrapper<Message>::update(tree, event, layout, cursor, shell, viewport);
    }

private:
    std::optional<norve_gui::WidgetId> focus_;
    Message on_close_;
};

template <class Message>
class Inert final : public Wrapper<Message> {
public:
    explicit Inert(norve_gui::Element<Message> content) : Wrapper<Message>(std::move(content)) {}

    // Drawn as if no cursor were over it, so it shows no hover look.
    void draw(const norve_gui::Tree& tree, norve_gui::Painter& painter, const norve_gui::Inherited& inherited,
              norve_gui::Layout layout, norve_gui::Cursor, const norve_gui::Rectangle& viewport) const override {
        Wrapper<Message>::draw(tree, painter, inherited, layout, norve_gui::Cursor::unavailable(), viewport);
    }
    void update(norve_gui::Tree&, const norve_gui::Event&, norve_gui::Layout, norve_gui::Cursor, norve_gui::Shell<Message>&,
                const norve_gui::Rectangle&) override {}
    norve_gui::Interaction mouse_interaction(const norve_gui::Tree&, norve_gui::Layout, norve_gui::Cursor,
                                             const norve_gui::Rectangle&) const override {
        return norve_gui::Interaction::None;
    }
    std::unique_ptr<norve_gui::Overlay<Message>> overlay(norve_gui::Tree&, norve_gui::Layout, norve_gui::Vector) override {
        return nullptr;
    }
};

// The pick list itself when live, else the pick list made inert.
template <class Message>
norve_gui::Element<Message> inert(bool live, norve_gui::Element<Message> pick_list) {
    if (live) return pick_list;
    return Inert<Message>(std::move(pick_list));
}

}  // namespace widgets

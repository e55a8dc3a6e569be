// The widget that carries the preset selector and, while the preset menu is open, the list
// in an overlay below it.
//
// Open or closed is the editor's state: the header passes the list element only while the
// menu is open, and Dropdown reflects that. Everything else about it is the selector's
// (size, layout, drawing, events). Its one piece of tree state, Revealed, says whether the
// overlay has been laid out since the menu opened, so the list scrolls to the selected row
// exactly once per opening and a re-layout while open leaves the user's scrolling alone.
//
// Menu, the overlay: the list hangs 2 points under the selector, kept 6 points inside the
// window's edges and cut to the room below. Escape or a press outside the list publishes the
// close message and takes the event, so the press reaches nothing behind; the wheel outside
// the list is swallowed; every other event goes to the list. There is no keyboard
// navigation of the rows.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>

#include "norve/gui/children.hpp"

namespace ui::preset_menu {

// The scrollable of the list, which the opening scroll finds by this id.
inline constexpr std::string_view LIST_ID = "preset-menu";

struct Revealed {
    bool value = false;
};

// Scrolls the scrollable with this id vertically, keeping its horizontal offset.
class ScrollListTo final : public norve_gui::Operation {
public:
    ScrollListTo(std::string_view id, float y) : id_(id), y_(y) {}
    void scrollable(const norve_gui::WidgetId* id, const norve_gui::Rectangle&, const norve_gui::Rectangle&,
                    norve_gui::Vector translation, norve_gui::Scrollable& state) override {
        if (id && *id == id_) state.scroll_to({translation.x, y_});
    }

private:
    std::string_view id_;
    float y_;
};

// Where the list goes in a window: under the anchor (the selector, window coordinates),
// kept 6 points inside the edges, at most as tall as the room below.
struct MenuPlacement {
    float top = 0;             // the list's top edge
    norve_gui::Limits limits;  // for laying the list out
    float anchor_x = 0;
    float window_width = 0;

    static MenuPlacement of(const norve_gui::Rectangle& anchor, norve_gui::Size window) {
        const float top = anchor.y + anchor.height + 2;
        return {top, {{0, 0}, {window.width - 12, std::max(window.height - 6 - top, 0.0f)}, false, false}, anchor.x,
                window.width};
    }
    // The list's left edge for its laid-out width.
    float x(float list_width) const { return std::max(std::min(anchor_x, window_width - 6 - list_width), 6.0f); }
};

// How far to scroll a list of that height so that the row at this offset is centred in its
// visible part (the height includes the panel's border above and below).
inline float centring_scroll(float selected_offset, float list_height, float row_height) {
    return std::max(selected_offset - (list_height - 2 - row_height) / 2, 0.0f);
}

template <class Message>
class Menu final : public norve_gui::Overlay<Message> {
public:
    Menu(const Message& close, norve_gui::Widget<Message>& list, norve_gui::Tree& tree, Revealed& revealed,
         norve_gui::Rectangle anchor, std::optional<float> selected_offset, float row_height)
        : close_(close), list_(list), tree_(tree), revealed_(revealed), anchor_(anchor),
          selected_offset_(selected_offset), row_height_(row_height) {}

    norve_gui::Node layout(norve_gui::Size window) override {
        window_ = window;
        const MenuPlacement place = MenuPlacement::of(anchor_, window);
        norve_gui::Node node = list_.layout(tree_, place.limits);
        node.move_to({place.x(node.bounds.width), place.top});
        if (!revealed_.value) {
            revealed_.value = true;
            if (selected_offset_) {
                ScrollListTo scroll(LIST_ID, centring_scroll(*selected_offset_, node.bounds.height, row_height_));
                list_.operate(tree_, norve_gui::Layout(node), scroll);
            }
        }
        return node;
    }
    void draw(norve_gui::Painter& painter, const norve_gui::Inherited& inherited, norve_gui::Layout layout,
              norve_gui::Cursor cursor) const override {
        list_.draw(tree_, painter, inherited, layout, cursor, window());
    }
    void update(const norve_gui::Event& event, norve_gui::Layout layout, norve_gui::Cursor cursor,
                norve_gui::Shell<Message>& shell) override {
        using namespace norve_gui;
        const bool outside = !cursor.is_over(layout.bounds());
        auto* key = as<keyboard::KeyPressed>(event);
        if ((key && key->key.is(NamedKey::Escape)) || (as<mouse::ButtonPressed>(event) && outside)) {
            shell.publish(close_);
            shell.capture_event();
            return;
        }
        if (as<mouse::WheelScrolled>(event) && outside) {
            shell.capture_event();
            return;
        }
        list_.update(tree_, event, layout, cursor, shell, window());
    }
    void operate(norve_gui::Layout layout, norve_gui::Operation& operation) override {
        list_.operate(tree_, layout, operation);
    }
    norve_gui::Interaction mouse_interaction(norve_gui::Layout layout, norve_gui::Cursor cursor) const override {
        return list_.mouse_interaction(tree_, layout, cursor, window());
    }

private:
    norve_gui::Rectangle window() const { return {0, 0, window_.width, window_.height}; }

    Message close_;
    norve_gui::Widget<Message>& list_;
    norve_gui::Tree& tree_;
    Revealed& revealed_;
    norve_gui::Rectangle anchor_;
    std::optional<float> selected_offset_;  // none once revealed
    float row_height_;
    norve_gui::Size window_{};
};

template <class Message>
class Dropdown final : public norve_gui::Widget<Message> {
public:
    Dropdown(Message close, norve_gui::Element<Message> selector, std::optional<norve_gui::Element<Message>> menu,
             std::optional<float> selected_offset, float row_height)
        : close_(std::move(close)), selector_(std::move(selector)), menu_(std::move(menu)),
          selected_offset_(selected_offset), row_height_(row_height) {}

    norve_gui::SizeLengths size() const override { return selector_.widget().size(); }
    norve_gui::SizeLengths size_hint() const override { return selector_.widget().size_hint(); }
    norve_gui::Node layout(norve_gui::Tree& tree, const norve_gui::Limits& limits) const override {
        return selector_.widget().layout(tree.children[0], limits);
    }
    void draw(const norve_gui::Tree& tree, norve_gui::Painter& painter, const norve_gui::Inherited& inherited,
              norve_gui::Layout layout, norve_gui::Cursor cursor, const norve_gui::Rectangle& viewport) const override {
        selector_.widget().draw(tree.children[0], painter, inherited, layout, cursor, viewport);
    }
    norve_gui::Tag tag() const override { return norve_gui::Tag::of<Revealed>(); }
    std::any state() const override { return Revealed{}; }
    std::vector<norve_gui::Tree> children() const override {
        std::vector<norve_gui::Tree> trees;
        for (const norve_gui::WidgetCore* c : cores()) trees.emplace_back(*c);
        return trees;
    }
    void diff(norve_gui::Tree& tree) const override {
        const auto c = cores();
        tree.diff_children(c);
    }
    void operate(norve_gui::Tree& tree, norve_gui::Layout layout, norve_gui::Operation& operation) const override {
        selector_.widget().operate(tree.children[0], layout, operation);
    }
    void update(norve_gui::Tree& tree, const norve_gui::Event& event, norve_gui::Layout layout, norve_gui::Cursor cursor,
                norve_gui::Shell<Message>& shell, const norve_gui::Rectangle& viewport) override {
        selector_.widget().update(tree.children[0], event, layout, cursor, shell, viewport);
    }
    norve_gui::Interaction mouse_interaction(const norve_gui::Tree& tree, norve_gui::Layout layout,
                                             norve_gui::Cursor cursor, const norve_gui::Rectangle& viewport) const override {
        return selector_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport);
    }
    std::unique_ptr<norve_gui::Overlay<Message>> overlay(norve_gui::Tree& tree, norve_gui::Layout layout,
                                                         norve_gui::Vector translation) override {
        Revealed& revealed = tree.state_as<Revealed>();
        if (!menu_) {
            revealed.value = false;
            return nullptr;
        }
        return std::make_unique<Menu<Message>>(close_, menu_->widget(), tree.children[1], revealed,
                                               layout.bounds() + translation,
                                               revealed.value ? std::nullopt : selected_offset_, row_height_);
    }

private:
    std::vector<const norve_gui::WidgetCore*> cores() const {
        std::vector<const norve_gui::WidgetCore*> c{&selector_.widget()};
        if (menu_) c.push_back(&menu_->widget());
        return c;
    }

    Message close_;
    norve_gui::Element<Message> selector_;
    std::optional<norve_gui::Element<Message>> menu_;
    std::optional<float> selected_offset_;
    float row_height_;
};

}  // namespace ui::preset_menu

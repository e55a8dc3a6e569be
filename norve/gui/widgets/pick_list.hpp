// Pick list: a field that shows the chosen option and opens a list of all options below
// itself (or above, when there is no room below) as an overlay. Picking a row publishes the
// option's index; Escape, or a press anywhere outside the list, closes it, and that press is
// captured so it reaches nothing behind. The list captures every pointer event over it; a
// list taller than the room it has scrolls with the wheel.
//
// The field is one text line high plus its padding (a 13-point text with padding 6 makes a
// 28.9-point field); rows are as high as the field. The arrow is the built-in chevron.
#pragma once

#include "norve/gui/widget.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norve_gui {

struct PickListStyle {
    Color background{0.11f, 0.125f, 0.135f, 1};
    Color text_color{0.83f, 0.86f, 0.87f, 1};
    Color placeholder_color{0.53f, 0.59f, 0.61f, 1};
    Color arrow_color{0.53f, 0.59f, 0.61f, 1};
    Border border{{0.08f, 0.09f, 0.1f, 1}, 1, Radius::all(5)};
};

struct PickMenuStyle {
    Color background{0.11f, 0.125f, 0.135f, 1};
    Color text_color{0.83f, 0.86f, 0.87f, 1};
    Color selected_background{0.96f, 0.45f, 0.2f, 1};
    Color selected_text_color{0.06f, 0.068f, 0.074f, 1};
    Color hovered_background{0.14f, 0.16f, 0.17f, 1};
    Color hovered_text_color{0.83f, 0.86f, 0.87f, 1};
    Border border{{0.08f, 0.09f, 0.1f, 1}, 1, Radius::all(3)};
    Shadow shadow;  // under the open list
};

struct PickListState {
    bool open = false;
    std::optional<size_t> hovered;  // row under the pointer while open
    float scroll = 0;               // how far the list is scrolled, when taller than its room
    text::Paragraph label;          // the shown text, as laid out
    text::Paragraph arrow;
    std::vector<text::Paragraph> rows;
};

// Everything but publishing: geometry, drawing and the list's own pointer handling.
struct PickListSettings {
    std::vector<std::string> options;
    std::optional<size_t> selected;
    std::string placeholder;
    float text_size = text::DEFAULT_SIZE;
    text::Font font{};
    Padding padding = Padding::all(5);
    Length width = Length::shrink();
    PickListStyle style;
    PickMenuStyle menu_style;

    float line_height() const { return text::LineHeight{}.points(text_size); }
    float row_height() const { return line_height() + padding.vertical(); }
    Node layout(PickListState& state, const Limits& limits) const;
    void draw(const PickListState& state, Painter& painter, const Rectangle& bounds) const;
    // The list's place in a window, under (or over) the field; lays the rows' texts out.
    Node menu_layout(PickListState& state, const Rectangle& field, Size window) const;
    void draw_menu(const PickListState& state, Painter& painter, const Rectangle& menu) const;
    std::optional<size_t> row_at(const PickListState& state, const Rectangle& menu, Point p) const;
    // Scrolls a list taller than its room by a wheel step (a line is one row).
    void scroll_menu(PickListState& state, const Rectangle& menu, ScrollDelta delta) const;
};

template <class Message>
class PickList final : public Widget<Message> {
public:
    PickList(std::vector<std::string> options, std::optional<size_t> selected,
             std::function<Message(size_t index)> on_select)
        : on_select_(std::move(on_select)) {
        s_.options = std::move(options);
        s_.selected = selected;
    }

    PickList&& placeholder(std::string p) && { s_.placeholder = std::move(p); return std::move(*this); }
    PickList&& text_size(float size) && { s_.text_size = size; return std::move(*this); }
    PickList&& font(text::Font f) && { s_.font = f; return std::move(*this); }
    PickList&& padding(Padding p) && { s_.padding = p; return std::move(*this); }
    PickList&& width(Length w) && { s_.width = w; return std::move(*this); }
    PickList&& style(PickListStyle st) && { s_.style = st; return std::move(*this); }
    PickList&& menu_style(PickMenuStyle st) && { s_.menu_style = st; return std::move(*this); }

    SizeLengths size() const override { return {s_.width, Length::shrink()}; }
    Node layout(Tree& tree, const Limits& limits) const override { return s_.layout(tree.state_as<PickListState>(), limits); }
    void draw(const Tree& tree, Painter& painter, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        s_.draw(tree.state_as<PickListState>(), painter, layout.bounds());
    }
    Tag tag() const override { return Tag::of<PickListState>(); }
    std::any state() const override { return PickListState{}; }
    void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell,
                const Rectangle&) override {
        auto& state = tree.state_as<PickListState>();
        auto* press = as<mouse::ButtonPressed>(event);
        if (!state.open && press && press->button == MouseButton::Left && !shell.is_event_captured() &&
            cursor.is_over(layout.bounds()) && !s_.options.empty()) {
            state.open = true;
            state.hovered = s_.selected;
            state.scroll = 0;
            shell.capture_event();
            shell.request_redraw();
        }
        if (state.open && (as<window::Unfocused>(event) || as<window::Closed>(event))) state.open = false;
    }
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&) const override {
        return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, Vector translation) override {
        auto& state = tree.state_as<PickListState>();
        if (!state.open) return nullptr;
        return std::make_unique<Menu>(*this, state, layout.bounds() + translation);
    }

private:
    class Menu final : public Overlay<Message> {
    public:
        Menu(const PickList& list, PickListState& state, Rectangle field) : list_(list), state_(state), field_(field) {}
        Node layout(Size window) override { return list_.s_.menu_layout(state_, field_, window); }
        void draw(Painter& painter, const Inherited&, Layout layout, Cursor) const override {
            list_.s_.draw_menu(state_, painter, layout.bounds());
        }
        void update(const Event& event, Layout layout, Cursor cursor, Shell<Message>& shell) override {
            Rectangle menu = layout.bounds();
            bool over = cursor.is_over(menu);
            if (as<mouse::CursorMoved>(event) && over) state_.hovered = list_.s_.row_at(state_, menu, *cursor.point);
            if (auto* wheel = as<mouse::WheelScrolled>(event); wheel && over) list_.s_.scroll_menu(state_, menu, wheel->delta);
            auto* key = as<keyboard::KeyPressed>(event);
            auto* press = as<mouse::ButtonPressed>(event);
            auto* release = as<mouse::ButtonReleased>(event);
            if ((key && key->key.is(NamedKey::Escape)) || (press && !over)) {
                state_.open = false;
                shell.capture_event();
            } else if (release && release->button == MouseButton::Left && over) {
                if (auto row = list_.s_.row_at(state_, menu, *cursor.point)) shell.publish(list_.on_select_(*row));
                state_.open = false;
                shell.capture_event();
            } else if (std::holds_alternative<mouse::Event>(event) && over) {
                shell.capture_event();
            }
            shell.request_redraw();
        }
        Interaction mouse_interaction(Layout layout, Cursor cursor) const override {
            return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
        }
        // The open list is a scrolling area to operations: its rows are the content, its
        // scroll the offset. Tools find an open menu this way and scroll it.
        void operate(Layout layout, Operation& operation) override {
            const Rectangle menu = layout.bounds();
            const Rectangle rows{menu.x, menu.y, menu.width, list_.s_.row_height() * float(list_.s_.options.size())};
            ListScroll scroll(list_.s_, state_, menu);
            operation.scrollable(nullptr, menu, rows, {0, state_.scroll}, scroll);
            operation.traverse([](Operation&) {});
        }

    private:
        class ListScroll final : public Scrollable {
        public:
            ListScroll(const PickListSettings& s, PickListState& state, Rectangle menu) : s_(s), state_(state), menu_(menu) {}
            void scroll_to(Vector offset) override { state_.scroll = std::clamp(offset.y, 0.0f, most()); }
            void snap_to(std::optional<float>, std::optional<float> y) override {
                if (y) state_.scroll = std::clamp(*y, 0.0f, 1.0f) * most();
            }

        private:
            float most() const { return std::max(s_.row_height() * float(s_.options.size()) - menu_.height, 0.0f); }
            const PickListSettings& s_;
            PickListState& state_;
            Rectangle menu_;
        };

        const PickList& list_;
        PickListState& state_;
        Rectangle field_;
    };

    PickListSettings s_;
    std::function<Message(size_t)> on_select_;
};

}  // namespace norve_gui

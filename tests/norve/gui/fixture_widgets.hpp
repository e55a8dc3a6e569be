// Small widgets for the toolkit's tests: a block of given lengths and content size, a
// button-like probe that records what it sees, a focusable input, a record reporter and a
// widget with an overlay. Each does the least that shows a rule.
#pragma once

#include "norve/gui/application.hpp"
#include "norve/gui/recording_painter.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/rule.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/stack.hpp"
#include "norve/gui/widgets/text.hpp"

#include <string>
#include <vector>

namespace fixture {

using namespace norve_gui;

// Messages are plain strings: "<who>:<what>".
using Msg = std::string;
using El = Element<Msg>;

// Lengths plus the size its content would have.
class Block final : public Widget<Msg> {
public:
    Block(Length w, Length h, Size content = {}) : w_(w), h_(h), content_(content) {}
    static Block fixed(float w, float h) { return Block(Length::fixed(w), Length::fixed(h)); }
    static Block shrink(float w, float h) { return Block(Length::shrink(), Length::shrink(), {w, h}); }
    SizeLengths size() const override { return {w_, h_}; }
    Node layout(Tree&, const Limits& l) const override { return Node(l.width(w_).height(h_).resolve(w_, h_, content_)); }
    void draw(const Tree&, Painter&, const Inherited&, Layout, Cursor, const Rectangle&) const override {}
private:
    Length w_, h_;
    Size content_;
};

// What one probe saw of one event.
struct Seen {
    std::string who;
    bool captured_before = false;
    bool cursor_available = false;
};

// A button: a left press over it (not yet captured) publishes "<name>:press" and captures.
// Optionally opaque: asks for a pointer shape wherever the cursor is over it.
class Probe final : public Widget<Msg> {
public:
    Probe(std::string name, std::vector<Seen>* log, Length w = Length::fill(), Length h = Length::fill(),
          bool opaque = false)
        : name_(std::move(name)), log_(log), w_(w), h_(h), opaque_(opaque) {}
    SizeLengths size() const override { return {w_, h_}; }
    Node layout(Tree&, const Limits& l) const override { return Node(l.width(w_).height(h_).resolve(w_, h_, {})); }
    void draw(const Tree&, Painter& p, const Inherited&, Layout layout, Cursor cursor, const Rectangle&) const override {
        p.fill_quad({layout.bounds(), {}, {}}, cursor.is_over(layout.bounds()) ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1});
    }
    void update(Tree&, const Event& e, Layout layout, Cursor cursor, Shell<Msg>& shell, const Rectangle&) override {
        if (log_) log_->push_back({name_, shell.is_event_captured(), cursor.point.has_value()});
        auto* press = as<mouse::ButtonPressed>(e);
        if (press && press->button == MouseButton::Left && !shell.is_event_captured() && cursor.is_over(layout.bounds())) {
            shell.publish(name_ + ":press");
            shell.capture_event();
        }
    }
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&) const override {
        if (cursor.is_over(layout.bounds())) return opaque_ ? Interaction::Idle : Interaction::Pointer;
        return Interaction::None;
    }
private:
    std::string name_;
    std::vector<Seen>* log_;
    Length w_, h_;
    bool opaque_;
};

// A pane that only blocks the pointer: opaque where it is, reacts to nothing.
class Pane final : public Widget<Msg> {
public:
    Pane(Length w, Length h) : w_(w), h_(h) {}
    SizeLengths size() const override { return {w_, h_}; }
    Node layout(Tree&, const Limits& l) const override { return Node(l.width(w_).height(h_).resolve(w_, h_, {})); }
    void draw(const Tree&, Painter&, const Inherited&, Layout, Cursor, const Rectangle&) const override {}
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&) const override {
        return cursor.is_over(layout.bounds()) ? Interaction::Idle : Interaction::None;
    }
private:
    Length w_, h_;
};

struct InputState final : Focusable {
    bool focused = false;
    bool is_focused() const override { return focused; }
    void focus() override { focused = true; }
    void unfocus() override { focused = false; }
};

// A text input's focus behaviour: every left press focuses it when over it and unfocuses
// it otherwise, captured or not.
class Input final : public Widget<Msg> {
public:
    Input(WidgetId id, float w, float h) : id_(std::move(id)), w_(w), h_(h) {}
    SizeLengths size() const override { return {Length::fixed(w_), Length::fixed(h_)}; }
    Node layout(Tree&, const Limits& l) const override { return Node(l.resolve(Length::fixed(w_), Length::fixed(h_), {})); }
    void draw(const Tree&, Painter&, const Inherited&, Layout, Cursor, const Rectangle&) const override {}
    Tag tag() const override { return Tag::of<InputState>(); }
    std::any state() const override { return InputState{}; }
    void update(Tree& t, const Event& e, Layout layout, Cursor cursor, Shell<Msg>& shell, const Rectangle&) override {
        auto* press = as<mouse::ButtonPressed>(e);
        if (!press || press->button != MouseButton::Left) return;
        auto& s = t.state_as<InputState>();
        s.focused = cursor.is_over(layout.bounds());
        if (s.focused) shell.capture_event();
    }
    void operate(Tree& t, Layout layout, Operation& op) const override {
        op.text_input(&id_, layout.bounds(), t.state_as<InputState>());
    }
private:
    WidgetId id_;
    float w_, h_;
};

// Reports a record through the custom step, then operates its content (a marking wrapper).
struct Record {
    std::string id;
};

class Reporter final : public Widget<Msg> {
public:
    Reporter(std::string id, El content) : id_(std::move(id)), content_(std::move(content)) {}
    SizeLengths size() const override { return content_.widget().size(); }
    Node layout(Tree& t, const Limits& l) const override { return content_.widget().layout(t.children[0], l); }
    void draw(const Tree& t, Painter& p, const Inherited& i, Layout layout, Cursor c, const Rectangle& v) const override {
        content_.widget().draw(t.children[0], p, i, layout, c, v);
    }
    std::vector<Tree> children() const override { std::vector<Tree> t; t.emplace_back(content_.widget()); return t; }
    void diff(Tree& t) const override { const WidgetCore* c = &content_.widget(); t.diff_children({&c, 1}); }
    void operate(Tree& t, Layout layout, Operation& op) const override {
        std::any record = Record{id_};
        op.custom(nullptr, layout.bounds(), record);
        content_.widget().operate(t.children[0], layout, op);
    }
    void update(Tree& t, const Event& e, Layout layout, Cursor c, Shell<Msg>& s, const Rectangle& v) override {
        content_.widget().update(t.children[0], e, layout, c, s, v);
    }
    std::unique_ptr<Overlay<Msg>> overlay(Tree& t, Layout layout, Vector translation) override {
        return content_.widget().overlay(t.children[0], layout, translation);
    }
private:
    std::string id_;
    El content_;
};

// An anchor with an optional overlay list below it. The overlay lays itself out under the
// anchor, holds its own content, captures presses inside it ("menu:item") and outside it
// ("menu:close").
class MenuOverlay final : public Overlay<Msg> {
public:
    MenuOverlay(Rectangle anchor, Tree& tree, const El& content, int* layouts)
        : anchor_(anchor), tree_(tree), content_(content), layouts_(layouts) {}
    Node layout(Size) override {
        ++*layouts_;
        Node n = content_.widget().layout(tree_, Limits{{}, {200, 200}, false, false});
        n.move_to({anchor_.x, anchor_.y + anchor_.height});
        return n;
    }
    void draw(Painter& p, const Inherited& i, Layout layout, Cursor c) const override {
        content_.widget().draw(tree_, p, i, layout, c, layout.bounds());
    }
    void update(const Event& e, Layout layout, Cursor cursor, Shell<Msg>& shell) override {
        if (auto* press = as<mouse::ButtonPressed>(e); press && press->button == MouseButton::Left) {
            shell.publish(cursor.is_over(layout.bounds()) ? "menu:item" : "menu:close");
            shell.capture_event();
        }
    }
    void operate(Layout layout, Operation& op) override {
        content_.widget().operate(tree_, layout, op);
    }
private:
    Rectangle anchor_;
    Tree& tree_;
    const El& content_;
    int* layouts_;
};

class Anchor final : public Widget<Msg> {
public:
    Anchor(El face, std::optional<El> menu, int* layouts) : face_(std::move(face)), menu_(std::move(menu)), layouts_(layouts) {}
    SizeLengths size() const override { return face_.widget().size(); }
    Node layout(Tree& t, const Limits& l) const override { return face_.widget().layout(t.children[0], l); }
    void draw(const Tree& t, Painter& p, const Inherited& i, Layout layout, Cursor c, const Rectangle& v) const override {
        face_.widget().draw(t.children[0], p, i, layout, c, v);
    }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.emplace_back(face_.widget());
        if (menu_) t.emplace_back(menu_->widget());
        return t;
    }
    void diff(Tree& t) const override {
        std::vector<const WidgetCore*> c{&face_.widget()};
        if (menu_) c.push_back(&menu_->widget());
        t.diff_children(c);
    }
    void operate(Tree& t, Layout layout, Operation& op) const override { face_.widget().operate(t.children[0], layout, op); }
    void update(Tree& t, const Event& e, Layout layout, Cursor c, Shell<Msg>& s, const Rectangle& v) override {
        face_.widget().update(t.children[0], e, layout, c, s, v);
    }
    std::unique_ptr<Overlay<Msg>> overlay(Tree& t, Layout layout, Vector translation) override {
        if (!menu_) return nullptr;
        return std::make_unique<MenuOverlay>(layout.bounds() + translation, t.children[1], *menu_, layouts_);
    }
private:
    El face_;
    std::optional<El> menu_;
    int* layouts_;
};

// A vertical scrollable of a fixed viewport height.
inline El scroller(WidgetId id, float height, El content) {
    return ScrollableArea<Msg>(std::move(content)).height(Length::fixed(height)).width(Length::fill()).id(std::move(id));
}

// Element helpers that keep the tables short.
inline El fill() { return Block(Length::fill(), Length::fill()); }
inline El fixed(float w, float h) { return Block::fixed(w, h); }

}  // namespace fixture

// A headless editor view for tests of view builders: the view under test fills a small
// window, the toolkit's headless driver feeds it pointer and key events, and every message
// that reaches update is kept. Controls are found by their component id in the laid-out
// view, and pressed, hovered or scrolled at their centre, as a user would.
//
// Header only: tests under tests/ui (and the other editor test folders) link the editor
// library it needs.
#pragma once

#include "layout.hpp"
#include "ui/message.hpp"

#include "norve/gui/application.hpp"
#include "norve/gui/recording_painter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_harness {

using View = std::function<norve_gui::Element<ui::Message>()>;

class App final : public norve_gui::Application<ui::Message> {
public:
    explicit App(View view) : view_(std::move(view)) {}
    std::vector<ui::Message> received;
    void update(ui::Message m) override { received.push_back(std::move(m)); }
    norve_gui::Element<ui::Message> view() const override { return view_(); }

private:
    View view_;
};

class Harness {
public:
    explicit Harness(View view, norve_gui::Size window = {320, 200}) : app_(std::move(view)), driver_(app_, window) {}

    // The components of the view as laid out now, base tree then open overlay.
    std::vector<layout::Component> components() { return layout::collect(driver_.runtime().ui()); }

    std::optional<layout::Component> find(std::string_view id) {
        for (auto& c : components())
            if (c.id == id) return c;
        return std::nullopt;
    }

    // The component with this id; a test failure (and an empty component) when there is none.
    layout::Component component(std::string_view id) {
        auto found = find(id);
        if (!found) {
            ADD_FAILURE() << "no component " << id << " among " << ids();
            return {};
        }
        return *found;
    }

    std::string ids() {
        std::string out;
        for (auto& c : components()) out += c.id + " ";
        return out;
    }

    norve_gui::Point centre(std::string_view id) {
        auto b = component(id).bounds;
        return {b[0] + b[2] / 2, b[1] + b[3] / 2};
    }

    void hover(std::string_view id) { driver_.move_to(centre(id)); }
    void move_to(norve_gui::Point p) { driver_.move_to(p); }
    // Takes the pointer out of the window.
    void leave() { driver_.send(norve_gui::mouse::Event(norve_gui::mouse::CursorLeft{})); }
    // A left click at the centre: move there, press, release.
    void press(std::string_view id) { driver_.click(centre(id)); }
    void click(norve_gui::Point p) { driver_.click(p); }
    void scroll(std::string_view id, norve_gui::ScrollDelta delta) {
        driver_.move_to(centre(id));
        wheel(delta);
    }
    void wheel(norve_gui::ScrollDelta delta) {
        driver_.send(norve_gui::mouse::Event(norve_gui::mouse::WheelScrolled{delta}));
    }
    void key(norve_gui::NamedKey k, norve_gui::Modifiers m = {}) { driver_.key(k, m); }

    // The messages that reached update since the last call, in order.
    std::vector<ui::Message> take() {
        std::vector<ui::Message> out(app_.received.begin() + seen_, app_.received.end());
        seen_ = app_.received.size();
        return out;
    }
    // The same, only the editor's own messages, as their debug texts.
    std::vector<std::string> take_texts() {
        std::vector<std::string> out;
        for (auto& m : take())
            if (auto* u = std::get_if<ui::UiMessage>(&m)) out.push_back(ui::debug_text(*u));
        return out;
    }

    // What the view paints now.
    std::vector<norve_gui::PaintRecord> paint() {
        norve_gui::RecordingPainter p;
        driver_.runtime().draw(p);
        return p.records();
    }
    // The painted texts with this content.
    std::vector<norve_gui::PaintRecord> painted_text(std::string_view text) {
        std::vector<norve_gui::PaintRecord> out;
        for (auto& r : paint())
            if (r.kind == norve_gui::PaintRecord::Kind::Text && r.text == text) out.push_back(r);
        return out;
    }

    norve_gui::HeadlessDriver<ui::Message>& driver() { return driver_; }

private:
    App app_;
    norve_gui::HeadlessDriver<ui::Message> driver_;
    size_t seen_ = 0;
};

}  // namespace ui_harness

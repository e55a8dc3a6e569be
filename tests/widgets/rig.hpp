// A one-widget editor for widget tests: the widget fills a small window, the headless
// driver feeds it events, and every message it sends is kept as a short text ("b7" begin,
// "s7 0.5" set, "e7" end, "help 7 on") so a test can compare whole sequences.
#pragma once

#include "widgets/custom.hpp"

#include "norve/gui/application.hpp"
#include "norve/gui/recording_painter.hpp"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace rig {

using Message = std::variant<norve_editor::ParamMessage, widgets::WidthHelp>;

inline std::vector<std::string> texts(const Message& m) {
    std::vector<std::string> out;
    if (auto* help = std::get_if<widgets::WidthHelp>(&m)) {
        out.push_back(fmt::format("help {} {}", help->id, help->shown ? "on" : "off"));
        return out;
    }
    for (const auto& e : std::get<norve_editor::ParamMessage>(m).edits) {
        switch (e.kind) {
        case norve_editor::ParamEdit::Kind::Begin: out.push_back(fmt::format("b{}", e.id)); break;
        case norve_editor::ParamEdit::Kind::Set: out.push_back(fmt::format("s{} {:.4g}", e.id, e.value)); break;
        case norve_editor::ParamEdit::Kind::End: out.push_back(fmt::format("e{}", e.id)); break;
        }
    }
    return out;
}

template <class W>
class App final : public norve_gui::Application<Message> {
public:
    explicit App(W w) : widget(std::move(w)) {}
    W widget;
    std::vector<Message> received;
    void update(Message m) override { received.push_back(std::move(m)); }
    norve_gui::Element<Message> view() const override { return widgets::element<Message>(widget); }
};

template <class W>
struct Rig {
    App<W> app;
    norve_gui::HeadlessDriver<Message> driver;
    size_t seen = 0;

    Rig(W w, norve_gui::Size window) : app(std::move(w)), driver(app, window) {}

    // The messages sent since the last call, as texts, in order.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (; seen < app.received.size(); ++seen)
            for (auto& t : texts(app.received[seen])) out.push_back(std::move(t));
        return out;
    }
    // Every message sent so far, each message as one batch of texts.
    std::vector<Message> all() const { return app.received; }
    void modifiers(norve_gui::Modifiers m) { driver.send(norve_gui::keyboard::Event(norve_gui::keyboard::ModifiersChanged{m})); }
    void key(norve_gui::NamedKey k, norve_gui::Modifiers m = {}) { driver.key(k, m); }
    void wheel(norve_gui::ScrollDelta d) { driver.send(norve_gui::mouse::Event(norve_gui::mouse::WheelScrolled{d})); }
    void window(norve_gui::window::Event e) { driver.send(e); }
    // Replaces the widget value, as a new view would (the tree state is kept); the next
    // event sees it.
    void rebuild(std::function<void(W&)> change) {
        change(app.widget);
        auto& ui = driver.runtime().ui();
        norve_gui::Size size = ui.bounds();
        norve_gui::Tree tree = std::move(ui).into_tree();
        ui = norve_gui::UserInterface<Message>(app.view(), size, std::move(tree));
    }
    std::vector<norve_gui::PaintRecord> paint() {
        norve_gui::RecordingPainter p;
        driver.runtime().draw(p);
        return p.records();
    }
};

}  // namespace rig

// Whatever the user does, the host sees balanced gestures: seeded random sequences of
// presses (second presses included), moves, releases, wheel, Escape, unfocus and disabling
// over a knob, a slider and the microphone diagram. Every begin is closed by exactly one
// end for the same id before that id begins again, no set arrives outside a gesture
// (a one-shot batch is its own gesture), and no value is anything but a number in 0..1.
#include "displays/diagram.hpp"
#include "widgets/knob.hpp"
#include "widgets/slider.hpp"

#include "rig.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace norve_gui;

struct Checker {
    std::map<uint32_t, bool> open;
    std::string failure;

    void take(const norve_editor::ParamEdit& e) {
        using K = norve_editor::ParamEdit::Kind;
        if (!failure.empty()) return;
        bool& is_open = open[e.id];
        switch (e.kind) {
        case K::Begin:
            if (is_open) failure = fmt::format("second begin for {}", e.id);
            is_open = true;
            break;
        case K::Set:
            if (!is_open) failure = fmt::format("set outside a gesture for {}", e.id);
            if (!(e.value >= 0 && e.value <= 1)) failure = fmt::format("set {} for {}", e.value, e.id);
            break;
        case K::End:
            if (!is_open) failure = fmt::format("end without begin for {}", e.id);
            is_open = false;
            break;
        }
    }
    bool any_open() const {
        for (auto& [id, o] : open)
            if (o) return true;
        return false;
    }
};

template <class W>
void soak(W widget, Size window, std::function<void(W&, bool)> enable, uint32_t seed) {
    rig::Rig<W> r(widget, window);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-10, window.width + 10), y(-10, window.height + 10);
    Checker check;
    size_t seen = 0;
    for (int step = 0; step < 400 && check.failure.empty(); ++step) {
        switch (random() % 12) {
        case 0: case 1: case 2: r.driver.move_to({x(random), y(random)}); break;
        case 3: r.driver.press(); break;
        case 4: r.driver.release(); break;
        case 5: r.driver.press(MouseButton::Right); break;
        case 6: r.wheel({ScrollDelta::Unit::Lines, 0, float(int(random() % 7) - 3)}); break;
        case 7: r.key(NamedKey::Escape); break;
        case 8: r.key(random() % 2 ? NamedKey::End : NamedKey::ArrowDown); break;
        case 9: r.window(window::Event(random() % 4 ? window::Event(window::Unfocused{}) : window::Event(window::Closed{}))); break;
        case 10: r.modifiers({.shift = bool(random() % 2), .alt = bool(random() % 2)}); break;
        case 11: r.rebuild([&](W& w) { enable(w, random() % 3 != 0); }); r.driver.step(); break;
        }
        for (; seen < r.app.received.size(); ++seen)
            if (auto* m = std::get_if<norve_editor::ParamMessage>(&r.app.received[seen]))
                for (auto& e : m->edits) check.take(e);
    }
    r.window(window::Event(window::Unfocused{}));
    for (; seen < r.app.received.size(); ++seen)
        if (auto* m = std::get_if<norve_editor::ParamMessage>(&r.app.received[seen]))
            for (auto& e : m->edits) check.take(e);
    EXPECT_EQ(check.failure, "") << "seed " << seed;
    EXPECT_FALSE(check.any_open()) << "seed " << seed;
}

TEST(GestureProperty, KnobSliderAndDiagramStayBalanced) {
    widgets::Knob knob;
    knob.control = {7, 0.5f, 0.5f};
    knob.twin = widgets::Target{57, 0.1f, 0};
    widgets::Slider slider;
    slider.control = {204, 0.2f, 0.33f};
    displays::CabinetDiagram diagram{"Right", {304, 0.3f, 0.33f}, {305, 0.5f, 0}, {306, 0.9f, 0}, true};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        soak<widgets::Knob>(knob, {100, 48}, [](auto& w, bool on) { w.enabled = on; }, seed);
        soak<widgets::Slider>(slider, {100, 22}, [](auto& w, bool on) { w.enabled = on; }, seed);
        soak<displays::CabinetDiagram>(diagram, {200, 88}, [](auto& w, bool on) { w.enabled = on; }, seed);
    }
}

}  // namespace

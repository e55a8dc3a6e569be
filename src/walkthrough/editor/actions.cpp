/*
 * Turns timeline cues into input on the headless editor. A cue's action goes through std::visit
 * either to Perform, which acts on the editor and returns a message on failure, or to Aim, which
 * only looks up where the pointer should travel. Both use the same lookups, so an approach ends
 * where the click will land. Press, Release and Modifiers leave `pressed` and `shift` on the
 * editor, and the approach and drag planning read them later, so cues have to be performed in
 * timeline order.
 */
#include "walkthrough/editor/actions.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "commands.hpp"
#include "layout/manifest.hpp"
#include "params.hpp"

namespace walkthrough {

namespace {

// The tab words and the buttons they name; any other word is the cabinet's.
struct TabButton {
    std::string_view word, id;
};
// A new tab needs a row here; without one, its word presses the cabinet's button and no error is
// raised.
constexpr TabButton TAB_BUTTONS[] = {
    {"amp", "action.Tab(Amp).AMP"},
    {"amplifier", "action.Tab(Amp).AMP"},
    {"pedals", "action.Tab(Pedals).PEDALS"},
};
constexpr std::string_view CABINET_BUTTON = "action.Tab(Cabinet).CAB";

std::string tab_button(const std::string& word) {
    for (const auto& button : TAB_BUTTONS)
        if (button.word == word) return std::string(button.id);
    return std::string(CABINET_BUTTON);
}

std::string selector_id(uint32_t id) { return fmt::format("parameter.{}.selector", id); }

// The cabinet microphones' Position, Distance and Tilt sliders are dragged sideways.
bool horizontal_slider(uint32_t id) { return (id >= 204 && id <= 206) || (id >= 304 && id <= 306); }
// Pixels a drag travels over the whole range: a Shift drag is fine-grained.
constexpr float FINE_DRAG = 1800.0f;
// Without Shift a full sweep is 7.5 times shorter: half the range takes 120 pixels here and 900
// with FINE_DRAG.
constexpr float KNOB_DRAG = 240.0f;
// The part of a slider's width its thumb cannot travel: the margins and the thumb.
constexpr float SLIDER_RESERVE = 8.0f + 21.0f;

norve_gui::MouseButton mouse_button(Button button) {
    return button == Button::Left ? norve_gui::MouseButton::Left : norve_gui::MouseButton::Right;
}

// The bounds are looked up at the moment of the click, since the layout may have changed since the
// last event. A failed lookup returns before any input is sent.
std::optional<std::string> click_control(Editor& editor, const std::string& id) {
    auto bounds = control_bounds(editor, id);
    if (auto* error = std::get_if<std::string>(&bounds)) return *error;
    click(editor, centre(std::get<Bounds>(bounds)));
    return std::nullopt;
}

// Hovering, aiming and clicking all find an option through this one function, so they agree on its
// place in the menu.
std::variant<Point, std::string> menu_choice(Editor& editor, const Action::Choose& choose) {
    return choice_point(editor, choose.id, choose.index, option_count(fresh_param_infos(), choose));
}

// A control's centre and its smaller side, the size the pointer aims at.
std::optional<std::pair<Point, float>> aim_at(Editor& editor, const std::string& id) {
    auto bounds = control_bounds(editor, id);
    const auto* b = std::get_if<Bounds>(&bounds);
    // The lookup's message is dropped here: perform() looks the same control up again at the
    // event's time and reports the failure then.
    if (!b) return std::nullopt;
    return std::pair{centre(*b), std::min((*b)[2], (*b)[3])};
}

// There is no catch-all overload, so a new kind of action does not compile until it is handled
// here. Aim does have one, and would quietly give the new kind no approach.
struct Perform {
    Editor& editor;
    std::optional<PointerPath>& drag;
    double time;

    std::optional<std::string> operator()(const Action::Param&) const { return std::nullopt; }
    std::optional<std::string> operator()(const Action::Press& press) const {
        // Only the left button counts as held: after a right press approaches are still planned
        // and ramps show no drag.
        if (press.button == Button::Left) editor.pressed = true;
        drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::ButtonPressed{mouse_button(press.button)}));
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Release& release) const {
        if (release.button == Button::Left) editor.pressed = false;
        drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::ButtonReleased{mouse_button(release.button)}));
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Modifiers& keys) const {
        // Kept on the editor because drag_gesture() chooses the fine travel by it. Each cue states
        // both keys afresh, so one with neither set releases both.
        editor.shift = keys.shift;
        norve_gui::Modifiers modifiers;
        modifiers.shift = keys.shift;
        modifiers.alt = keys.alt;
        drive_ui(editor, norve_gui::keyboard::Event(norve_gui::keyboard::ModifiersChanged{modifiers}));
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Tab& tab) const { return click_control(editor, tab_button(tab.tab)); }
    std::optional<std::string> operator()(const Action::Window& window) const {
        forward_message(editor, ui::Message(ui::UiMessage(ui::message::Window{window.first_slot})));
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Preset& preset) const {
        auto at = reveal_preset(editor, preset.name);
        if (auto* error = std::get_if<std::string>(&at)) return *error;
        click(editor, std::get<Point>(at));
        editor.sync();
        const std::string selected = editor.params->preset.get();
        // The click alone proves nothing: reading the selection back turns a click that picked
        // another entry into an error, instead of a run that goes on with the wrong sound.
        if (selected != preset.name)
            return fmt::format("Native preset selection left {} selected; expected {}", commands::quoted(selected), preset.name);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Menu& menu) const { return click_control(editor, selector_id(menu.id)); }
    std::optional<std::string> operator()(const Action::Choose& choose) const {
        auto at = menu_choice(editor, choose);
        if (auto* error = std::get_if<std::string>(&at)) return *error;
        click(editor, std::get<Point>(at));
        const double chosen = editor.params->get_plain(choose.id).value_or(0.0);
        // Written as a negated "within" test so that a NaN fails too. For option 3, a value of
        // 3.004 passes and 2.0 is an error.
        if (!(std::abs(chosen - static_cast<double>(choose.index)) <= 0.01))
            return fmt::format("Selector {}: native menu chose {}, expected option {}", choose.id, chosen, choose.index);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const Action::Pointer& pointer) const {
        Point target{pointer.x.value_or(0.0f), pointer.y.value_or(0.0f)};
        // A named target takes precedence over the cue's coordinates.
        if (pointer.target) {
            auto bounds = control_bounds(editor, *pointer.target);
            if (auto* error = std::get_if<std::string>(&bounds)) return *error;
            target = centre(std::get<Bounds>(bounds));
        }
        move_pointer(editor, target);
        // An end coordinate left out keeps the start's: from (100, 200) with only end_y = 80, the
        // drag runs straight to (100, 80). A cue without an end drops any drag still under way.
        if (pointer.end)
            drag = PointerPath{target, {pointer.end_x.value_or(target.x), pointer.end_y.value_or(target.y)}, time, *pointer.end};
        else
            drag.reset();
        return std::nullopt;
    }
};

// Where the approach to an event aims, and how big the target is.
struct Aim {
    Editor& editor;

    std::optional<std::pair<Point, float>> operator()(const Action::Pointer& pointer) const {
        if (pointer.target) return aim_at(editor, *pointer.target);
        // A bare point has no extent, so a fixed size stands for it. Both coordinates are required
        // here.
        if (pointer.x && pointer.y) return std::pair{Point{*pointer.x, *pointer.y}, 24.0f};
        return std::nullopt;
    }
    std::optional<std::pair<Point, float>> operator()(const Action::Tab& tab) const { return aim_at(editor, tab_button(tab.tab)); }
    std::optional<std::pair<Point, float>> operator()(const Action::Preset& preset) const {
        auto bounds = control_bounds(editor, preset_entry_id(preset.name));
        const auto* b = std::get_if<Bounds>(&bounds);
        // An entry that is not a full row gets no approach; reveal_preset() deals with it when the
        // event is hovered or performed.
        if (!b || !full_row(*b)) return std::nullopt;
        return std::pair{centre(*b), (*b)[3]};
    }
    std::optional<std::pair<Point, float>> operator()(const Action::Menu& menu) const { return aim_at(editor, selector_id(menu.id)); }
    std::optional<std::pair<Point, float>> operator()(const Action::Choose& choose) const {
        const auto menu = menu_bounds(editor);
        if (!menu) return std::nullopt;
        auto at = menu_choice(editor, choose);
        const auto* point = std::get_if<Point>(&at);
        if (!point) return std::nullopt;
        const auto n = static_cast<double>(option_count(fresh_param_infos(), choose));
        // The size is one option's share of the menu's height: 240 pixels with 8 options gives 30.
        return std::pair{*point, static_cast<float>(menu->bounds[3] / n)};
    }
    // Takes the kinds with no place to travel to, such as key changes and button presses. The
    // overloads above win for their own kinds because a non-template is preferred on an equal
    // match.
    template <class Other>
    std::optional<std::pair<Point, float>> operator()(const Other&) const {
        return std::nullopt;
    }
};

}  // namespace

std::optional<std::string> perform(const Cue& cue, Editor& editor, std::optional<PointerPath>& drag) {
    return std::visit(Perform{editor, drag, cue.time}, cue.action.kind);
}

std::optional<std::string> hover_menu_item(Editor& editor, const Cue& cue) {
    // Once a click is armed, further calls do nothing, so the ripple keeps its first start time. A
    // menu that is not open is no error here.
    if (editor.armed_click || !menu_bounds(editor)) return std::nullopt;
    // This empty string is never read: the two branches that go on replace it, and the third
    // returns.
    std::variant<Point, std::string> at = std::string();
    if (const auto* choose = std::get_if<Action::Choose>(&cue.action.kind)) at = menu_choice(editor, *choose);
    else if (const auto* preset = std::get_if<Action::Preset>(&cue.action.kind)) at = reveal_preset(editor, preset->name);
    else return std::nullopt;
    if (auto* error = std::get_if<std::string>(&at)) return *error;
    const Point point = std::get<Point>(at);
    move_pointer(editor, point);
    editor.click_marks = {ClickMark{point, editor.ui_time}};
    editor.armed_click = point;
    return std::nullopt;
}

std::optional<PointerPath> plan_approach(Editor& editor, const Cue& cue, double now, double effective) {
    // While the left button is held the pointer belongs to the drag, so an approach must not pull
    // it away.
    if (!editor.pointer || editor.pressed) return std::nullopt;
    const auto aim = std::visit(Aim{editor}, cue.action.kind);
    if (!aim) return std::nullopt;
    return approach_path(*editor.pointer, aim->first, aim->second, now, effective);
}

std::optional<DragGesture> drag_gesture(uint32_t id, Editor& editor) {
    if (!editor.pressed || !editor.pointer) return std::nullopt;
    DragGesture gesture{editor.pointer->x, editor.pointer->y, editor.shift ? FINE_DRAG : KNOB_DRAG, true};
    if (!horizontal_slider(id)) return gesture;
    gesture.vertical = false;
    // A Shift drag keeps its fixed fine travel whatever the slider's width, so no layout is
    // needed.
    if (editor.shift) return gesture;
    // The slider's width is taken from a layout resolved now, from a fresh cache.
    const ui::Cache cache = editor.fresh_cache();
    const layout::Manifest manifest = layout::resolve<ui::Message>(editor.state->layout_key(cache),
                                                                   [&] { return editor.state->compose(cache, false); });
    const std::string slider = fmt::format("parameter.{}.slider", id);
    for (const auto& component : manifest.components) {
        if (component.id != slider) continue;
        // A slider 200 wide gives 200 - 29 = 171 pixels. One narrower than the reserve would give
        // a negative travel, so the result is held at 1 or more.
        gesture.pixels = std::max(component.bounds[2] - SLIDER_RESERVE, 1.0f);
        return gesture;
    }
    // The slider is not in the current layout, so the ramp shows no pointer motion.
    return std::nullopt;
}

}  // namespace walkthrough

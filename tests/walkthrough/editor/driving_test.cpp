// The headless editor driven as a person would drive it, without drawing: clicks and their
// marks, the timeline's actions on real controls and native menus, their errors, the
// approach planning and the drag gestures of ramps.
#include "walkthrough/editor/actions.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "params.hpp"

namespace {

using namespace walkthrough;

// The plain values are set on the parameter object after the editor was made over it. A failed
// creation is reported first, but ADD_FAILURE does not stop the function; the std::get that
// follows then throws and ends the test.
Editor make_editor(const std::map<uint32_t, double>& plain = {}) {
    auto params = params::ProParams::create();
    auto made = headless_editor(params, "init", 1.0f, false);
    if (auto* error = std::get_if<std::string>(&made)) ADD_FAILURE() << *error;
    Editor editor = std::move(std::get<Editor>(made));
    for (const auto& [id, value] : plain) params->set_plain(id, value);
    return editor;
}

// The cabinet on, in its model form, shown.
Editor cabinet_editor() {
    Editor editor = make_editor({{4, 1}, {5, 0}});
    std::optional<PointerPath> drag;
    EXPECT_EQ(perform({0, {Action::Tab{"cab"}}}, editor, drag), std::nullopt);
    return editor;
}

// Each call gets a drag of its own that is thrown away, so this suits single actions. Tests that
// follow a drag from one event to the next call perform with their own variable.
template <class Kind>
std::optional<std::string> act(Editor& editor, Kind kind, double time = 0) {
    std::optional<PointerPath> drag;
    return perform({time, Action{std::move(kind)}}, editor, drag);
}

// An unknown or hidden control is recorded as a failure with its message, then std::get throws, so
// no caller goes on with a made-up point.
Point centre_of(Editor& editor, const std::string& id) {
    auto bounds = control_bounds(editor, id);
    if (auto* error = std::get_if<std::string>(&bounds)) ADD_FAILURE() << *error;
    return centre(std::get<Bounds>(bounds));
}

TEST(EditorDriving, PressesMarkTheirClicksUnlessTheHoverAlreadyDid) {
    struct Case {
        const char* what;
        std::optional<Point> pointer;
        std::optional<Point> armed;
        Button button;
        std::vector<ClickMark> marks;
        bool pressed;
    };
    // The old mark at (1, 1) tells the outcomes apart: a press either replaces it with one at the
    // pointer and time 1.5, or leaves it when the armed point equals the pointer. An armed point
    // one pixel away, (301, 200), already counts as elsewhere.
    const Point at{300, 200};
    const Case cases[] = {
        {"no pointer: no mark", std::nullopt, std::nullopt, Button::Left, {}, true},
        {"a press marks the pointer at the UI time", at, std::nullopt, Button::Left, {{at, 1.5}}, true},
        {"the right button marks but is not held", at, std::nullopt, Button::Right, {{at, 1.5}}, false},
        {"on the armed point the hover's mark stays", at, at, Button::Left, {{{1, 1}, 1.0}}, true},
        {"elsewhere a new mark", at, Point{301, 200}, Button::Left, {{at, 1.5}}, true},
    };
    for (const auto& c : cases) {
        Editor editor = make_editor();
        editor.pointer = c.pointer;
        editor.armed_click = c.armed;
        editor.click_marks = {{{1, 1}, 1.0}};
        // Without a pointer the list starts empty, so the expected empty list shows that no mark
        // was added, not that an old one was removed.
        if (!c.pointer) editor.click_marks.clear();
        editor.ui_time = 1.5;
        EXPECT_EQ(act(editor, Action::Press{c.button}), std::nullopt) << c.what;
        EXPECT_EQ(editor.click_marks, c.marks) << c.what;
        EXPECT_EQ(editor.pressed, c.pressed) << c.what;
        // The armed point is used up by a press in every row, matching or not, so it cannot
        // suppress the mark of a later click.
        EXPECT_FALSE(editor.armed_click) << c.what;
        EXPECT_EQ(act(editor, Action::Release{c.button}), std::nullopt) << c.what;
        EXPECT_FALSE(editor.pressed) << c.what;
    }
}

TEST(EditorDriving, TabWordsClickTheirButtons) {
    struct Case {
        const char* word;
        ui::Tab tab;
    };
    // One editor goes through all the words, and no two neighbours name the same tab, so each
    // click has to change the view left by the one before.
    Editor editor = make_editor();
    for (const Case c : {Case{"pedals", ui::Tab::Pedals}, Case{"amplifier", ui::Tab::Amp}, Case{"cab", ui::Tab::Cabinet},
                         Case{"amp", ui::Tab::Amp}, Case{"cabinet", ui::Tab::Cabinet}}) {
        EXPECT_EQ(act(editor, Action::Tab{c.word}), std::nullopt) << c.word;
        EXPECT_EQ(editor.state->tab, c.tab) << c.word;
        ASSERT_TRUE(editor.pointer) << c.word;
    }
    // Five clicks leave one mark because each press replaces the list instead of adding to it.
    EXPECT_TRUE(editor.click_marks.size() == 1);
}

TEST(EditorDriving, WindowAndModifiersReachTheEditor) {
    Editor editor = make_editor();
    // The move is only started: no time passes here, so the test looks at the transition's target
    // and not at a finished position.
    EXPECT_EQ(act(editor, Action::Window{2}), std::nullopt);
    ASSERT_TRUE(editor.state->transition);
    EXPECT_EQ(editor.state->transition->to, 2u);
    EXPECT_EQ(act(editor, Action::Modifiers{false, true}), std::nullopt);
    EXPECT_TRUE(editor.shift);
    // The action carries the whole modifier state, not a change to it: Shift is released because
    // its flag, the second one, is now false.
    EXPECT_EQ(act(editor, Action::Modifiers{true, false}), std::nullopt);
    EXPECT_FALSE(editor.shift);
}

TEST(EditorDriving, SelectorsAreOpenedAndPickedInTheirNativeMenu) {
    Editor editor = cabinet_editor();
    // With value_or a missing error shows up as a failed text comparison instead of an exception.
    // Choosing does not open the menu by itself; a Menu action has to come first.
    EXPECT_EQ(act(editor, Action::Choose{200, 1, std::nullopt}).value_or(""), "Selector 200 has no open native menu");
    ASSERT_EQ(act(editor, Action::Menu{200}), std::nullopt);
    ASSERT_TRUE(menu_bounds(editor));
    EXPECT_EQ(act(editor, Action::Choose{200, 2, std::nullopt}), std::nullopt);
    EXPECT_EQ(editor.params->get_plain(200), 2.0);
    EXPECT_FALSE(menu_bounds(editor));
    // A count the menu does not have lands on another row.
    ASSERT_EQ(act(editor, Action::Menu{200}), std::nullopt);
    // The value is read back after the click, so landing on row 2 when 4 was asked for is reported
    // as an error and not taken as a choice.
    EXPECT_EQ(act(editor, Action::Choose{200, 4, 5}).value_or(""), "Selector 200: native menu chose 2, expected option 4");
}

TEST(EditorDriving, ControlsMustBeOnTheCurrentView) {
    struct Case {
        Action action;
        const char* error;
    };
    const Case cases[] = {
        {Action{Action::Pointer{{}, {}, "parameter.204.slider", {}, {}, {}}}, "Control parameter.204.slider is not visible on amp"},
        {Action{Action::Menu{200}}, "Control parameter.200.selector is not visible on amp"},
        {Action{Action::Preset{"init"}}, "Preset selection requires an open native menu"},
    };
    // A fresh editor starts on the amp view, where neither cabinet control is shown. The errors
    // name that view, so a different starting tab would change the texts.
    for (const auto& c : cases) {
        Editor editor = make_editor();
        std::optional<PointerPath> drag;
        EXPECT_EQ(perform({0, c.action}, editor, drag).value_or(""), c.error);
    }
}

TEST(EditorDriving, PointerEventsMoveAndStartOrEndTheDrag) {
    Editor editor = cabinet_editor();
    std::optional<PointerPath> drag;
    // The cue's time, 2.0, starts the drag and the action's own end, 3.0, finishes it. The path
    // runs from the slider's centre to (600, 97).
    const Cue to_slider{2.0, {Action::Pointer{{}, {}, "parameter.204.slider", 3.0, 600.0f, 97.0f}}};
    ASSERT_EQ(perform(to_slider, editor, drag), std::nullopt);
    const Point slider = centre_of(editor, "parameter.204.slider");
    EXPECT_EQ(editor.pointer, slider);
    EXPECT_EQ(drag, (PointerPath{slider, {600, 97}, 2.0, 3.0}));
    // A pointer event without an end moves the pointer at once and clears the drag left by the
    // event before.
    ASSERT_EQ(perform({3.5, {Action::Pointer{10.0f, 20.0f, {}, {}, {}, {}}}}, editor, drag), std::nullopt);
    EXPECT_EQ(editor.pointer, (Point{10, 20}));
    EXPECT_FALSE(drag);
}

TEST(EditorDriving, HoveringAMenuEntryArmsItsClick) {
    Editor editor = cabinet_editor();
    const Cue choose{4.0, {Action::Choose{200, 1, std::nullopt}}};
    // The hover comes 0.18 s before the cue at 4.0. The two times differ so that the mark shows
    // which step made it.
    editor.ui_time = 3.82;
    // No open menu: nothing happens yet.
    EXPECT_EQ(hover_menu_item(editor, choose), std::nullopt);
    EXPECT_FALSE(editor.armed_click);
    ASSERT_EQ(act(editor, Action::Menu{200}), std::nullopt);
    EXPECT_EQ(hover_menu_item(editor, choose), std::nullopt);
    ASSERT_TRUE(editor.armed_click);
    EXPECT_EQ(editor.pointer, editor.armed_click);
    EXPECT_EQ(editor.click_marks, (std::vector<ClickMark>{{*editor.armed_click, 3.82}}));
    editor.ui_time = 4.0;
    std::optional<PointerPath> drag;
    // The press lands on the armed point, so the choice is made but the hover's mark stays, still
    // single and still at 3.82.
    EXPECT_EQ(perform(choose, editor, drag), std::nullopt);
    EXPECT_EQ(editor.params->get_plain(200), 1.0);
    EXPECT_EQ(editor.click_marks.size(), 1u);
    EXPECT_EQ(editor.click_marks[0].time, 3.82);
}

TEST(EditorDriving, ApproachesAimAtTheNextControl) {
    Editor editor = make_editor();
    // The approach to this cue has to arrive exactly when it is due, at 5.0, and must leave more
    // than 0.2 s for the movement.
    const Cue tab{5.0, {Action::Tab{"pedals"}}};
    EXPECT_FALSE(plan_approach(editor, tab, 4.0, 5.0)) << "no pointer yet";
    editor.pointer = Point{10, 400};
    const Point button = centre_of(editor, "action.Tab(Pedals).PEDALS");
    const auto path = plan_approach(editor, tab, 4.0, 5.0);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->from, (Point{10, 400}));
    EXPECT_EQ(path->to, button);
    EXPECT_EQ(path->end, 5.0);
    EXPECT_LT(path->start, 4.8);
    struct Case {
        const char* what;
        Cue cue;
    };
    // In these cases there is no target to aim at, or the pointer is already there: the last point
    // is only half a pixel from (10, 400), too near for a path.
    const Case none[] = {
        {"a control not shown", {5.0, {Action::Menu{200}}}},
        {"a press", {5.0, {Action::Press{Button::Left}}}},
        {"a choose without a menu", {5.0, {Action::Choose{200, 1, {}}}}},
        {"a preset without a menu", {5.0, {Action::Preset{"init"}}}},
        {"a point under the pointer", {5.0, {Action::Pointer{10.5f, 400.0f, {}, {}, {}, {}}}}},
    };
    for (const auto& c : none) EXPECT_FALSE(plan_approach(editor, c.cue, 4.0, 5.0)) << c.what;
    // A held button rules out an approach even to a visible control, since moving then would drag.
    editor.pressed = true;
    EXPECT_FALSE(plan_approach(editor, tab, 4.0, 5.0)) << "the button is held";
}

TEST(EditorDriving, RampsDragVerticallyExceptTheMicrophoneSliders) {
    struct Case {
        const char* what;
        uint32_t id;
        bool shift;
        std::optional<DragGesture> gesture;
    };
    const Point at{100, 50};
    // The third number is the drag length and the last flag means vertical. Shift lengthens a
    // knob's drag from 240 to 1800, 7.5 times as far. A microphone slider uses its own travel, 90
    // − 29 = 61, and with Shift takes the same 1800 but stays horizontal.
    const Case cases[] = {
        {"a knob", 102, false, DragGesture{100, 50, 240, true}},
        {"a knob with Shift", 102, true, DragGesture{100, 50, 1800, true}},
        {"a microphone slider: its travel", 204, false, DragGesture{100, 50, 90 - 29, false}},
        {"a microphone slider with Shift", 205, true, DragGesture{100, 50, 1800, false}},
        {"the right path's slider", 304, false, DragGesture{100, 50, 90 - 29, false}},
    };
    for (const auto& c : cases) {
        Editor editor = cabinet_editor();
        editor.pointer = at;
        editor.pressed = true;
        editor.shift = c.shift;
        EXPECT_EQ(drag_gesture(c.id, editor), c.gesture) << c.what;
    }
    // A gesture needs a held button as well as a pointer, and a microphone slider must also be on
    // the current view, because its travel comes from the control shown there.
    Editor released = cabinet_editor();
    released.pointer = at;
    EXPECT_FALSE(drag_gesture(102, released)) << "no button held";
    Editor amp = make_editor();
    amp.pointer = at;
    amp.pressed = true;
    EXPECT_FALSE(drag_gesture(204, amp)) << "a slider not on the view";
}

}  // namespace

// Built-in widgets: button, pointer area, opaque, scrollable.
#include "fixture_widgets.hpp"

#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/opaque.hpp"
#include "norve/gui/widgets/scrollable.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// One step of a pointer script: move to a point (nullopt: leave the window) or press or
// release the left button.
struct Step {
    // Press, Release and Wheel act wherever the last Move left the cursor, so a script needs a
    // Move before them to hit anything.
    enum Kind { Move, Leave, Press, Release, Wheel } kind;
    Point at{};
    ScrollDelta delta{};
};

// Feeds the script to the interface with one update per event, so each step meets the widget state
// left by the step before, and returns all messages published on the way. Widget state stays in ui
// between calls, but the cursor starts as unavailable in every call.
std::vector<Msg> play(UserInterface<Msg>& ui, const std::vector<Step>& script) {
    std::vector<Msg> messages;
    Cursor cursor = Cursor::unavailable();
    for (const auto& s : script) {
        Event e;
        switch (s.kind) {
        case Step::Move: cursor = Cursor::available(s.at); e = mouse::Event(mouse::CursorMoved{s.at}); break;
        case Step::Leave: cursor = Cursor::unavailable(); e = mouse::Event(mouse::CursorLeft{}); break;
        case Step::Press: e = mouse::Event(mouse::ButtonPressed{MouseButton::Left}); break;
        case Step::Release: e = mouse::Event(mouse::ButtonReleased{MouseButton::Left}); break;
        case Step::Wheel: e = mouse::Event(mouse::WheelScrolled{s.delta}); break;
        }
        ui.update({&e, 1}, cursor, messages);
    }
    return messages;
}

Step move(float x, float y) { return {Step::Move, {x, y}}; }
const Step press{Step::Press};
const Step release{Step::Release};

// A button without on_press is a disabled one. Zero padding keeps it at the 80 by 20 of its
// content, so (10, 10) lies inside and (200, 10) outside.
El button(const char* name, bool enabled = true) {
    auto b = Button<Msg>(fixed(80, 20)).padding(Padding::all(0));
    return enabled ? El(std::move(b).on_press(name)) : El(std::move(b));
}

}  // namespace

TEST(Button, PublishesOnReleaseOverItAfterAPressOnIt) {
    struct Case { const char* name; bool enabled; std::vector<Step> script; std::vector<Msg> messages; };
    // The second and third cases each take away one half of a click, the release or the press on
    // the button, and neither half alone may publish.
    const Case cases[] = {
        {"click", true, {move(10, 10), press, release}, {"ok"}},
        {"released outside", true, {move(10, 10), press, move(200, 10), release}, {}},
        {"pressed outside, released over", true, {move(200, 10), press, move(10, 10), release}, {}},
        {"disabled", false, {move(10, 10), press, release}, {}},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(button("ok", c.enabled), {300, 100});
        EXPECT_EQ(play(ui, c.script), c.messages) << c.name;
    }
}

// The style follows the status: active, hovered, pressed, disabled.
TEST(Button, StyleFollowsTheStatus) {
    auto styled = [](bool enabled) {
        // The red channel carries the status out through the painter. A small integer over 4 is
        // exact in floating point, so the recorded colour can be compared for equality.
        auto b = Button<Msg>(fixed(80, 20)).style([](ButtonStatus s) {
            ButtonStyle st;
            st.background = Color{float(int(s)) / 4, 0, 0, 1};
            return st;
        });
        return enabled ? El(std::move(b).on_press("x")) : El(std::move(b));
    };
    // The cursor is the one handed to draw, apart from the script's. Hovered therefore shows
    // without any event, while Pressed also needs the press that the script left in the widget
    // state.
    struct Case { bool enabled; std::vector<Step> script; Cursor cursor; ButtonStatus status; };
    const Case cases[] = {
        {true, {}, Cursor::unavailable(), ButtonStatus::Active},
        {true, {}, Cursor::available({5, 5}), ButtonStatus::Hovered},
        {true, {move(5, 5), press}, Cursor::available({5, 5}), ButtonStatus::Pressed},
        {false, {}, Cursor::available({5, 5}), ButtonStatus::Disabled},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(styled(c.enabled), {300, 100});
        play(ui, c.script);
        RecordingPainter p;
        ui.draw(p, {}, c.cursor);
        // The background is read from the first record, so an empty recording has to end the test
        // here.
        ASSERT_FALSE(p.records().empty());
        EXPECT_EQ(p.records()[0].color.r, float(int(c.status)) / 4) << int(c.status);
    }
}

// A scrim: a pointer area around an opaque panel sends its press only for presses outside
// the panel, and hover messages follow the cursor it sees.
TEST(MouseArea, PressOutsideAnOpaquePanelAndHover) {
    auto make = [] {
        // The 80 by 20 button with 10 points of padding gives a 100 by 40 panel. Centred in the
        // 300 by 100 window it spans x 100 to 200 and y 30 to 70, with the button from x 110, so
        // (105, 50) falls on padding.
        auto panel = Opaque<Msg>(Container<Msg>(button("panel")).padding(Padding::all(10)));
        return MouseArea<Msg>(Container<Msg>(std::move(panel)).width(Length::fill()).height(Length::fill()).center())
            .on_press("scrim:press")
            .on_enter("scrim:enter")
            .on_exit("scrim:exit");
    };
    struct Case { const char* name; std::vector<Step> script; std::vector<Msg> messages; };
    // The area fills the window, so moving onto the panel still publishes the enter message: the
    // panel holds back the press, not the hover.
    const Case cases[] = {
        {"press outside", {move(5, 5), press, release}, {"scrim:enter", "scrim:press"}},
        {"press on the panel's button", {move(150, 50), press, release}, {"scrim:enter", "panel"}},
        {"press on the panel's padding", {move(105, 50), press, release}, {"scrim:enter"}},
        {"leave the window", {move(5, 5), {Step::Leave}}, {"scrim:enter", "scrim:exit"}},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(), {300, 100});
        EXPECT_EQ(play(ui, c.script), c.messages) << c.name;
    }
}

// The wheel scrolls 60 points per line or the pixels given, within the content; content
// under the pointer is hit at its scrolled place.
TEST(Scrollable, WheelScrollsWithinTheContent) {
    // Ten rows of 50 points make 500 points of content in a view of 100, so the offset can run
    // from 0 to 400.
    auto make = [] {
        auto rows = Column<Msg>();
        for (int i = 0; i < 10; ++i) rows.push(Button<Msg>(fixed(80, 50)).padding(Padding::all(0)).on_press("row" + std::to_string(i)));
        return ScrollableArea<Msg>(std::move(rows)).height(Length::fixed(100)).id("list");
    };
    struct Case { std::vector<ScrollDelta> wheel; float offset; Msg clicked; };
    // A negative delta scrolls down. The click at y = 10 lands on row (offset + 10) / 50, rounded
    // down: offset 75 gives 85 / 50, row 1, and 400 gives 410 / 50, row 8. In the last case 60 -
    // 300 stops at 0.
    const Case cases[] = {
        {{}, 0, "row0"},
        {{{ScrollDelta::Unit::Lines, 0, -1}}, 60, "row1"},
        {{{ScrollDelta::Unit::Pixels, 0, -75}}, 75, "row1"},
        {{{ScrollDelta::Unit::Lines, 0, -100}}, 400, "row8"},
        {{{ScrollDelta::Unit::Lines, 0, -1}, {ScrollDelta::Unit::Lines, 0, 5}}, 0, "row0"},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(), {300, 300});
        std::vector<Step> script{move(10, 10)};
        for (auto d : c.wheel) script.push_back({Step::Wheel, {}, d});
        play(ui, script);
        // The scrollable is the root widget, so its state is found at the root of the tree.
        EXPECT_EQ(ui.tree().state_as<ScrollableState>().offset.y, c.offset);
        // This second script runs on the same interface and so meets the scrolled offset, but it
        // has to move the cursor into place again.
        EXPECT_EQ(play(ui, {move(10, 10), press, release}), (std::vector<Msg>{c.clicked}));
    }
}

// Scroll-to by id may ask for more than the content allows; the offset in use is clamped.
// A collector sees the records moved by it.
TEST(Scrollable, ScrollToIsClampedAndMovesCollectedRecords) {
    auto rows = Column<Msg>();
    for (int i = 0; i < 4; ++i) rows.push(Reporter(std::to_string(i), fixed(80, 50)));
    UserInterface<Msg> ui(ScrollableArea<Msg>(std::move(rows)).height(Length::fixed(100)).id("list"), {300, 300});
    struct Case { float to; std::vector<std::pair<std::string, Rectangle>> expected; };
    // Four rows of 50 in a view of 100 allow offsets up to 100. At 40, row 0 keeps its last 10
    // points, row 2 its first 40, and row 3 starts at 110 and is not reported. A row that only
    // touches the edge is left out too.
    const Case cases[] = {
        {40, {{"0", {0, 0, 80, 10}}, {"1", {0, 10, 80, 50}}, {"2", {0, 60, 80, 40}}}},
        {500, {{"2", {0, 0, 80, 50}}, {"3", {0, 50, 80, 50}}}},
        {0, {{"0", {0, 0, 80, 50}}, {"1", {0, 50, 80, 50}}}},
    };
    // The cases share one interface, so the last one also shows that the target is an absolute
    // offset: 0 goes back to the top from the end.
    for (const auto& c : cases) {
        ScrollToById scroll("list", {0, c.to});
        ui.operate(scroll);
        // Collecting is a separate pass after the scroll, so that the bounds are those at the new
        // offset. A new collector for each case keeps earlier records out.
        Collector<Record> collect;
        ui.operate(collect);
        std::vector<std::pair<std::string, Rectangle>> got;
        for (const auto& item : collect.items()) got.emplace_back(item.record.id, item.bounds);
        EXPECT_EQ(got, c.expected) << c.to;
    }
}

// Built-in widgets: button, pointer area, opaque, scrollable, pick list, text input.
#include "fixture_widgets.hpp"

#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/opaque.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/text_input.hpp"
#include "norve/gui/widgets/scrollable.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// One step of a pointer script: move to a point (nullopt: leave the window) or press or
// release the left button.
struct Step {
    // The defaults on the fields below let a step name only what its kind reads: Move uses the
    // point and Wheel the delta, so `{Step::Leave}` alone is a complete step.
    enum Kind { Move, Leave, Press, Release, Wheel, Unfocus } kind;
    Point at{};
    ScrollDelta delta{};
};

// Runs a script against the interface and returns the messages it published, in order. Widget
// state stays in `ui`, so a second call continues from where the first left off, but the cursor
// does not carry over: it starts unavailable each time. A script that presses or scrolls on
// something therefore has to begin with a move.
std::vector<Msg> play(UserInterface<Msg>& ui, const std::vector<Step>& script) {
    std::vector<Msg> messages;
    Cursor cursor = Cursor::unavailable();
    for (const auto& s : script) {
        Event e;
        switch (s.kind) {
        // Moving and leaving change the cursor as well as the event, because update takes the
        // position separately. The other steps keep the last position, so a press lands where the
        // previous move ended.
        case Step::Move: cursor = Cursor::available(s.at); e = mouse::Event(mouse::CursorMoved{s.at}); break;
        case Step::Leave: cursor = Cursor::unavailable(); e = mouse::Event(mouse::CursorLeft{}); break;
        case Step::Press: e = mouse::Event(mouse::ButtonPressed{MouseButton::Left}); break;
        case Step::Release: e = mouse::Event(mouse::ButtonReleased{MouseButton::Left}); break;
        case Step::Wheel: e = mouse::Event(mouse::WheelScrolled{s.delta}); break;
        case Step::Unfocus: e = window::Event(window::Unfocused{}); break;
        }
        // Each event gets its own update, so it is handled together with the cursor that was
        // current at that step.
        ui.update({&e, 1}, cursor, messages);
    }
    return messages;
}

Step move(float x, float y) { return {Step::Move, {x, y}}; }
const Step press{Step::Press};
const Step release{Step::Release};

// Zero padding makes the button exactly 80 by 20, which the scripts rely on when they aim at it.
// The name doubles as the message it publishes. Without on_press the button counts as disabled,
// which is how the disabled cases are built.
El button(const char* name, bool enabled = true) {
    auto b = Button<Msg>(fixed(80, 20)).padding(Padding::all(0));
    return enabled ? El(std::move(b).on_press(name)) : El(std::move(b));
}

}  // namespace

// The button covers 0 to 80 by 0 to 20, so (10, 10) is on it and (200, 10) is beside it. A message
// needs both halves of the click there. In the case that loses the window the cursor is still at
// (10, 10) on release, so the empty result shows that losing focus itself drops the pending press.
TEST(Button, PublishesOnReleaseOverItAfterAPressOnIt) {
    struct Case { const char* name; bool enabled; std::vector<Step> script; std::vector<Msg> messages; };
    const Case cases[] = {
        {"click", true, {move(10, 10), press, release}, {"ok"}},
        {"released outside", true, {move(10, 10), press, move(200, 10), release}, {}},
        {"pressed outside, released over", true, {move(200, 10), press, move(10, 10), release}, {}},
        {"window lost between press and release", true, {move(10, 10), press, {Step::Unfocus}, release}, {}},
        {"disabled", false, {move(10, 10), press, release}, {}},
    };
    for (const auto& c : cases) {
        // A new interface for each case keeps a press left pending by one script from leaking into
        // the next.
        UserInterface<Msg> ui(button("ok", c.enabled), {300, 100});
        EXPECT_EQ(play(ui, c.script), c.messages) << c.name;
    }
}

// The style follows the status: active, hovered, pressed, disabled.
TEST(Button, StyleFollowsTheStatus) {
    auto styled = [](bool enabled) {
        auto b = Button<Msg>(fixed(80, 20)).style([](ButtonStatus s) {
            ButtonStyle st;
            // The status is encoded in the red channel so that it can be read back from the
            // painted record. Dividing a small integer by 4 is exact in binary floating point, so
            // the colours can be compared with EXPECT_EQ.
            st.background = Color{float(int(s)) / 4, 0, 0, 1};
            return st;
        });
        return enabled ? El(std::move(b).on_press("x")) : El(std::move(b));
    };
    struct Case { bool enabled; std::vector<Step> script; Cursor cursor; ButtonStatus status; };
    const Case cases[] = {
        {true, {}, Cursor::unavailable(), ButtonStatus::Active},
        {true, {}, Cursor::available({5, 5}), ButtonStatus::Hovered},
        {true, {move(5, 5), press}, Cursor::available({5, 5}), ButtonStatus::Pressed},
        {false, {}, Cursor::available({5, 5}), ButtonStatus::Disabled},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(styled(c.enabled), {300, 100});
        // Only the pressed case needs events: its script stops before the release, so the press is
        // still held in the tree when the button is drawn. Hovering comes from the cursor given to
        // draw, as that case has an empty script.
        play(ui, c.script);
        RecordingPainter p;
        ui.draw(p, {}, c.cursor);
        // Stops the test before records()[0] is read from an empty list.
        ASSERT_FALSE(p.records().empty());
        EXPECT_EQ(p.records()[0].color.r, float(int(c.status)) / 4) << int(c.status);
    }
}

// A scrim: a pointer area around an opaque panel sends its press only for presses outside
// the panel, and hover messages follow the cursor it sees.
TEST(MouseArea, PressOutsideAnOpaquePanelAndHover) {
    // The container fills the 300 by 100 window and centres the panel. The 80 by 20 button plus
    // padding 10 on each side gives a panel of 100 by 40, covering x 100 to 200 and y 30 to 70,
    // with the button at x 110 to 190 and y 40 to 60.
    auto make = [] {
        auto panel = Opaque<Msg>(Container<Msg>(button("panel")).padding(Padding::all(10)));
        return MouseArea<Msg>(Container<Msg>(std::move(panel)).width(Length::fill()).height(Length::fill()).center())
            .on_press("scrim:press")
            .on_enter("scrim:enter")
            .on_exit("scrim:exit");
    };
    struct Case { const char* name; std::vector<Step> script; std::vector<Msg> messages; };
    // Being opaque holds back the press but not the hover: "scrim:enter" is expected even when the
    // first move lands on the panel. The point (105, 50) is inside the panel but left of the
    // button, so a press there reaches neither the button nor the scrim.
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
    // Ten rows of 50 make 500 of content in a viewport of 100, so the offset can go from 0 to 400.
    auto make = [] {
        auto rows = Column<Msg>();
        for (int i = 0; i < 10; ++i) rows.push(Button<Msg>(fixed(80, 50)).padding(Padding::all(0)).on_press("row" + std::to_string(i)));
        return ScrollableArea<Msg>(std::move(rows)).height(Length::fixed(100)).id("list");
    };
    // A negative y delta scrolls down. One line gives offset 60, and a click at y 10 then hits
    // content at 70, which is row1. A hundred lines would be 6000, which is held at 400, so the
    // click hits 410, row8. In the last case one line down and five up would end at -240 and stops
    // at 0.
    struct Case { std::vector<ScrollDelta> wheel; float offset; Msg clicked; };
    const Case cases[] = {
        {{}, 0, "row0"},
        {{{ScrollDelta::Unit::Lines, 0, -1}}, 60, "row1"},
        {{{ScrollDelta::Unit::Pixels, 0, -75}}, 75, "row1"},
        {{{ScrollDelta::Unit::Lines, 0, -100}}, 400, "row8"},
        {{{ScrollDelta::Unit::Lines, 0, -1}, {ScrollDelta::Unit::Lines, 0, 5}}, 0, "row0"},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(), {300, 300});
        // The wheel acts on what is under the cursor, so the script first moves over the list.
        std::vector<Step> script{move(10, 10)};
        for (auto d : c.wheel) script.push_back({Step::Wheel, {}, d});
        play(ui, script);
        EXPECT_EQ(ui.tree().state_as<ScrollableState>().offset.y, c.offset);
        // The click is a second script on the same interface: the offset persists in the tree,
        // while the cursor has to be placed again.
        EXPECT_EQ(play(ui, {move(10, 10), press, release}), (std::vector<Msg>{c.clicked}));
    }
}

// Scroll-to by id may ask for more than the content allows; the offset in use is clamped.
// A collector sees the records moved by it.
TEST(Scrollable, ScrollToIsClampedAndMovesCollectedRecords) {
    // Four reporters of 50 make 200 of content in a viewport of 100, so the largest offset is 100.
    // The expected bounds are clipped to the viewport: at offset 40, "0" keeps its last 10 points,
    // "2" its first 40, and "3" would start at 110 and is not collected. At offset 0, "2" starts
    // exactly on the lower edge and is left out too.
    auto rows = Column<Msg>();
    for (int i = 0; i < 4; ++i) rows.push(Reporter(std::to_string(i), fixed(80, 50)));
    UserInterface<Msg> ui(ScrollableArea<Msg>(std::move(rows)).height(Length::fixed(100)).id("list"), {300, 300});
    struct Case { float to; std::vector<std::pair<std::string, Rectangle>> expected; };
    const Case cases[] = {
        {40, {{"0", {0, 0, 80, 10}}, {"1", {0, 10, 80, 50}}, {"2", {0, 60, 80, 40}}}},
        {500, {{"2", {0, 0, 80, 50}}, {"3", {0, 50, 80, 50}}}},
        {0, {{"0", {0, 0, 80, 50}}, {"1", {0, 50, 80, 50}}}},
    };
    // The cases share one interface and run in order, so each target is also shown to be absolute:
    // 0 after 500 returns to the top.
    for (const auto& c : cases) {
        ScrollToById scroll("list", {0, c.to});
        ui.operate(scroll);
        Collector<Record> collect;
        ui.operate(collect);
        std::vector<std::pair<std::string, Rectangle>> got;
        for (const auto& item : collect.items()) got.emplace_back(item.record.id, item.bounds);
        EXPECT_EQ(got, c.expected) << c.to;
    }
}

class Lists : public ::testing::Test {
protected:
    void SetUp() override { text::load_embedded_fonts(); }

    // A pick list of three labels above a button; the list opens over the button.
    static El make(float top, std::optional<size_t> selected = 1) {
        // The message carries the index of the picked row, not its label.
        auto list = PickList<Msg>({"Auto", "1x", "2x"}, selected, [](size_t i) { return "pick:" + std::to_string(i); })
                        .text_size(13)
                        .padding(Padding::all(6))
                        .width(Length::fixed(100));
        // The spacer sets how far down the field sits. It also makes the list child 1 of the
        // column, the index the tests use to reach its layout and state.
        return Column<Msg>().push(Space<Msg>(Length::fixed(1), Length::fixed(top))).push(std::move(list)).push(button("behind"));
    }
};

// One text line of 13 x 1.3 plus padding 6 above and below.
TEST_F(Lists, FieldIsOneLineHigh) {
    UserInterface<Msg> ui(make(0), {300, 300});
    EXPECT_EQ(ui.layout().children[1].bounds.height, 28.9f);
}

TEST_F(Lists, PickingClosingAndWhatReachesBehind) {
    // The field and each menu row share this height, so with the field at the top the rows start
    // at 28.9, 57.8 and 86.7.
    const float row = 28.9f;
    struct Case { const char* name; std::vector<Step> script; std::vector<Msg> messages; bool open; };
    // The third row is aimed at with y 91.7, just inside it. The point at y 33.9 lies on both the
    // first menu row and the button behind, which starts at 28.9. It is used twice, so the outcome
    // depends only on whether the list is open: "pick:0" or "behind".
    const Case cases[] = {
        {"opens", {move(10, 10), press, release}, {}, true},
        {"picks the third row", {move(10, 10), press, release, move(10, row + 2 * row + 5), press, release}, {"pick:2"}, false},
        {"press outside closes, reaches nothing", {move(10, 10), press, release, move(250, 250), press, release}, {}, false},
        {"the button behind the open list is not pressed", {move(10, 10), press, release, move(10, row + 5), press, release}, {"pick:0"}, false},
        {"closed: the button is pressed", {move(10, row + 5), press, release}, {"behind"}, false},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(0), {300, 300});
        EXPECT_EQ(play(ui, c.script), c.messages) << c.name;
        EXPECT_EQ(ui.tree().children[1].state_as<PickListState>().open, c.open) << c.name;
    }
    // Escape is sent by hand because a script step has no kind for keys. The list is opened first
    // through the usual click.
    UserInterface<Msg> ui(make(0), {300, 300});
    play(ui, {move(10, 10), press, release});
    std::vector<Msg> none;
    Event escape = keyboard::Event(keyboard::KeyPressed{Key::of(NamedKey::Escape), {}, {}});
    ui.update({&escape, 1}, Cursor::available({10, 10}), none);
    EXPECT_FALSE(ui.tree().children[1].state_as<PickListState>().open);
}

// With no room below the field the list opens above it.
TEST_F(Lists, OpensUpwardsWithoutRoomBelow) {
    // The field covers y 250 to 278.9, which leaves 21.1 below it in a window of 300, while the
    // three rows need 86.7. Opened upwards, the menu has to end where the field begins, at 250.
    UserInterface<Msg> ui(make(250), {300, 300});
    play(ui, {move(10, 260), press, release});
    Collector<Record> walk;  // lays the overlay out
    ui.operate(walk);
    RecordingPainter p;
    ui.draw(p, {}, Cursor::unavailable());
    const PaintRecord* menu = nullptr;
    // Layer 1 holds the overlay, and its first quad is taken as the menu's background. The pointer
    // stays valid because nothing more is painted into `p` afterwards.
    for (const auto& r : p.records())
        if (r.layer == 1 && r.kind == PaintRecord::Kind::Quad && !menu) menu = &r;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->bounds.y + menu->bounds.height, 250);
    EXPECT_EQ(menu->bounds.height, 3 * 28.9f);
}

// The open list is a scrolling area to operations: its bounds, its rows as content and its
// scroll; scrolling it through the operation moves the rows, within the list's reach.
TEST_F(Lists, TheOpenListIsAScrollingAreaToOperations) {
    // Notes each scrolling area it is shown and then, if asked, scrolls it. The offset is noted
    // before the scroll, so a walk reports the position it found and not the one it sets.
    struct Seen final : Operation {
        std::vector<std::pair<Rectangle, Rectangle>> areas;
        std::vector<float> offsets;
        std::optional<float> scroll_to;
        void scrollable(const WidgetId*, const Rectangle& bounds, const Rectangle& content, Vector translation,
                        Scrollable& state) override {
            areas.emplace_back(bounds, content);
            offsets.push_back(translation.y);
            if (scroll_to) state.scroll_to({0, *scroll_to});
        }
    };
    const float row = 28.9f;
    // Room for two of the three rows below the field: the list scrolls by the third.
    UserInterface<Msg> ui(make(0), {300, 3 * row});
    // A closed list must not show up as a scrolling area, so this walk has to run before the click
    // that opens it.
    Seen closed;
    ui.operate(closed);
    EXPECT_TRUE(closed.areas.empty());
    play(ui, {move(10, 10), press, release});
    struct Case {
        std::optional<float> scroll_to;
        float after;
    };
    // The list shows two rows of three, so its reach is one row, 28.9. A target of 10 is taken as
    // it is, 500 stops at 28.9 and -5 stops at 0. The cases run on one open list, each starting
    // from the offset the one before left.
    for (const Case c : {Case{10, 10}, Case{500, row}, Case{-5, 0}}) {
        Seen walk;
        walk.scroll_to = c.scroll_to;
        ui.operate(walk);
        ASSERT_EQ(walk.areas.size(), 1u);
        const Rectangle list = walk.areas[0].first;
        EXPECT_EQ((std::array{list.x, list.y, list.width}), (std::array{0.0f, row, 100.0f}));
        // The height is what the window leaves below the field, and 3 * row - row may round
        // differently from 2 * row, hence the tolerant comparison.
        EXPECT_FLOAT_EQ(list.height, 2 * row);
        EXPECT_EQ(walk.areas[0].second.height, 3 * row);
        // A second walk without a target is needed to see the effect of the first one's scroll.
        Seen again;
        ui.operate(again);
        EXPECT_FLOAT_EQ(again.offsets.at(0), c.after) << *c.scroll_to;
    }
}

// The open list casts its shadow, and the row under the pointer takes the hover colours
// unless it is the chosen row.
TEST_F(Lists, HoveredRowAndShadowFollowTheMenuStyle) {
    PickMenuStyle style;
    style.hovered_text_color = {1, 0, 0, 1};
    style.hovered_background = {0, 1, 0, 1};
    style.shadow = {{0, 0, 0, 0.3f}, {0, 3}, 8};
    // The second label is the chosen one and the pointer goes to the first, so the hovered row and
    // the chosen row are different rows.
    auto make = [&] {
        return El(PickList<Msg>({"Auto", "1x"}, size_t(1), [](size_t i) { return "pick:" + std::to_string(i); })
                      .text_size(13)
                      .padding(Padding::all(6))
                      .width(Length::fixed(100))
                      .menu_style(style));
    };
    UserInterface<Msg> ui(make(), {300, 300});
    play(ui, {move(10, 10), press, release, move(10, 28.9f + 5)});  // open, then over the first row
    RecordingPainter p;
    ui.draw(p, {}, Cursor::available({10, 28.9f + 5}));
    std::vector<const PaintRecord*> menu;
    for (const auto& r : p.records())
        if (r.layer == 1) menu.push_back(&r);
    // The menu needs at least its background and two labels. The background is expected first,
    // carrying the shadow.
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0]->quad.shadow, style.shadow);
    // Gives the colour of the first menu text equal to the label, or a default colour if that
    // label was not painted. Only the overlay is searched, as the field itself may show the same
    // label.
    auto text_colour = [&](const std::string& t) {
        for (auto* r : menu)
            if (r->kind == PaintRecord::Kind::Text && r->text == t) return r->color;
        return Color{};
    };
    EXPECT_EQ(text_colour("Auto"), style.hovered_text_color);
    EXPECT_EQ(text_colour("1x"), style.selected_text_color);
}

class Inputs : public ::testing::Test {
protected:
    void SetUp() override { text::load_embedded_fonts(); }
};

// Edits publish the new value; Backspace removes a whole grapheme cluster; Enter submits;
// nothing happens while unfocused.
TEST_F(Inputs, EditsWholeClustersAndSubmits) {
    // The id is what lets the test focus the input by name, without a pointer.
    auto make = [](std::string value) {
        return Column<Msg>().push(TextInput<Msg>("Tempo", std::move(value))
                                      .id("tempo")
                                      .width(Length::fixed(100))
                                      .on_input([](std::string v) { return "input:" + v; })
                                      .on_submit("submit"));
    };
    // A named key carries no text, while `typed` passes its string both as the key and as the text
    // produced.
    auto key = [](NamedKey k) { return Event(keyboard::Event(keyboard::KeyPressed{Key::of(k), {}, {}})); };
    auto typed = [](std::string t) { return Event(keyboard::Event(keyboard::KeyPressed{Key::of(t), {}, t})); };
    struct Case { const char* name; std::string value; bool focus; std::vector<Event> events; std::vector<Msg> messages; };
    // The accent case is x, e and a combining acute accent (two bytes in UTF-8): one Backspace
    // removes the letter and its accent, three bytes, and leaves "x". Home moves the caret without
    // publishing, so Home then Delete on "120" gives the single message "input:20". Typing "0"
    // into "12" gives "120", as the caret is at the end after focusing.
    const Case cases[] = {
        {"types at the end", "12", true, {typed("0")}, {"input:120"}},
        {"backspace takes the accent with its letter", "xe\xcc\x81", true, {key(NamedKey::Backspace)}, {"input:x"}},
        {"home then delete", "120", true, {key(NamedKey::Home), key(NamedKey::Delete)}, {"input:20"}},
        {"enter submits", "120", true, {key(NamedKey::Enter)}, {"submit"}},
        {"control characters are not typed", "1", true, {typed("\t")}, {}},
        {"unfocused ignores keys", "1", false, {typed("2"), key(NamedKey::Enter)}, {}},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(c.value), {300, 100});
        if (c.focus) {
            FocusById focus("tempo");
            ui.operate(focus);
        }
        std::vector<Msg> messages;
        // The whole list goes in as one update. The cursor is unavailable, so key handling depends
        // on the focus alone and not on where the pointer is.
        ui.update(c.events, Cursor::unavailable(), messages);
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

// A press on the input focuses it; a press elsewhere unfocuses it.
TEST_F(Inputs, PressesMoveTheFocus) {
    UserInterface<Msg> ui(Column<Msg>().push(TextInput<Msg>("", "abc").width(Length::fixed(100))), {300, 100});
    // Looks the state up in the tree on each call, so it reports the focus as it is after the
    // latest script.
    auto focused = [&] { return ui.tree().children[0].state_as<TextInputState>().focused; };
    play(ui, {move(10, 10), press});
    EXPECT_TRUE(focused());
    // The input is 100 wide at the top left, so (200, 80) is outside it. Neither script releases
    // the button: the press alone moves the focus.
    play(ui, {move(200, 80), press});
    EXPECT_FALSE(focused());
}

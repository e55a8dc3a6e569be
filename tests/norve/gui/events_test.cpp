// Event delivery: overlays first, every base widget sees every event, stack layers, focus.
#include "fixture_widgets.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

const Event press = mouse::Event(mouse::ButtonPressed{MouseButton::Left});

struct Delivery {
    std::vector<Msg> messages;
    UpdateResult result;
};

Delivery deliver(UserInterface<Msg>& ui, Point at, const Event& e = press) {
    Delivery d;
    d.result = ui.update({&e, 1}, Cursor::available(at), d.messages);
    return d;
}

}  // namespace

// Two probes side by side and one over both in a stack, with an optional opaque pane:
// who publishes, and what each probe saw.
TEST(Events, DeliveryOrderAndCapture) {
    struct Case {
        const char* name;
        bool top_probe;   // a probe on the upper layer covering the left half
        bool top_opaque;  // an opaque pane on the upper layer covering the left half
        Point at;
        std::vector<Msg> messages;
        std::vector<std::string> seen;  // who, in order, with "!" when captured before, "-" when no cursor
    };
    const Case cases[] = {
        {"broadcast after capture", false, false, {10, 10}, {"left:press"}, {"left", "right!"}},
        {"press on the right", false, false, {150, 10}, {"right:press"}, {"left", "right"}},
        {"upper layer captured", true, false, {10, 10}, {"top:press"}, {"top", "left!-", "right!-"}},
        {"upper layer misses", true, false, {150, 10}, {"right:press"}, {"top", "left", "right"}},
        {"opaque upper layer", false, true, {10, 10}, {}, {"left-", "right-"}},
        {"beside the opaque layer", false, true, {150, 10}, {"right:press"}, {"left", "right"}},
    };
    for (const auto& c : cases) {
        std::vector<Seen> log;
        auto base = Row<Msg>()
                        .push(Probe("left", &log, Length::fixed(100), Length::fixed(50)))
                        .push(Probe("right", &log, Length::fixed(100), Length::fixed(50)));
        auto top = Row<Msg>();
        if (c.top_probe) top.push(Probe("top", &log, Length::fixed(100), Length::fixed(50)));
        if (c.top_opaque) top.push(Pane(Length::fixed(100), Length::fixed(50)));
        UserInterface<Msg> ui(Stack<Msg>().push(std::move(base)).push(std::move(top)), {400, 300});
        Delivery d = deliver(ui, c.at);
        EXPECT_EQ(d.messages, c.messages) << c.name;
        std::vector<std::string> seen;
        for (const auto& s : log) seen.push_back(s.who + (s.captured_before ? "!" : "") + (s.cursor_available ? "" : "-"));
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(d.result.statuses.at(0), c.messages.empty() ? Status::Ignored : Status::Captured) << c.name;
    }
}

// An open overlay gets the event first; over it, the base sees no cursor; its capture of a
// press outside it (closing) still reaches the base as captured.
TEST(Events, OverlayFirst) {
    struct Case { Point at; std::vector<Msg> messages; std::string base_seen; };
    const Case cases[] = {
        {{20, 60}, {"menu:item"}, "under!-"},    // on the overlay, above the base probe
        {{300, 200}, {"menu:close"}, "under!-"},  // outside both: captured by the overlay
    };
    for (const auto& c : cases) {
        std::vector<Seen> log;
        int layouts = 0;
        auto face = Probe("anchor", nullptr, Length::fixed(100), Length::fixed(40));
        std::optional<El> menu = El(fixed(100, 80));
        auto root = Column<Msg>()
                        .push(Anchor(std::move(face), std::move(menu), &layouts))
                        .push(Probe("under", &log, Length::fixed(100), Length::fixed(100)));
        UserInterface<Msg> ui(std::move(root), {400, 300});
        Delivery d = deliver(ui, c.at);
        EXPECT_EQ(d.messages, c.messages);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].who + (log[0].captured_before ? "!" : "") + (log[0].cursor_available ? "" : "-"), c.base_seen);
        EXPECT_EQ(layouts, 1);  // laid out once, on first use
    }
}

// Every left press moves the focus: onto the input under the pointer, or off all of them.
TEST(Events, FocusMovesOnEveryLeftPress) {
    auto root = Column<Msg>().push(Input("a", 100, 20)).push(Input("b", 100, 20));
    UserInterface<Msg> ui(std::move(root), {400, 300});
    auto focused = [&] {
        std::string f;
        for (size_t i = 0; i < 2; ++i)
            if (ui.tree().children[i].state_as<InputState>().focused) f += i == 0 ? "a" : "b";
        return f;
    };
    struct Case { Point at; std::string focused; };
    const Case cases[] = {{{5, 5}, "a"}, {{5, 25}, "b"}, {{5, 25}, "b"}, {{300, 250}, ""}, {{5, 5}, "a"}};
    for (const auto& c : cases) {
        deliver(ui, c.at);
        EXPECT_EQ(focused(), c.focused) << c.at.x << "," << c.at.y;
    }
}

// Hover is drawn only where the cursor is available: not under an opaque layer, not at all
// once the pointer left the window.
TEST(Events, HoverNeedsAnAvailableCursor) {
    auto make = [] {
        return Stack<Msg>()
            .push(Row<Msg>().push(Probe("a", nullptr, Length::fixed(100), Length::fixed(50))).push(Probe("b", nullptr, Length::fixed(100), Length::fixed(50))))
            .push(Pane(Length::fixed(100), Length::fixed(50)));
    };
    struct Case { Cursor cursor; Color a; Color b; };
    const Color lit{1, 1, 1, 1}, dark{0, 0, 0, 1};
    const Case cases[] = {
        {Cursor::available({10, 10}), dark, dark},  // under the pane
        {Cursor::available({150, 10}), dark, lit},
        {Cursor::unavailable(), dark, dark},
    };
    for (const auto& c : cases) {
        UserInterface<Msg> ui(make(), {400, 300});
        RecordingPainter painter;
        ui.draw(painter, {}, c.cursor);
        ASSERT_EQ(painter.records().size(), 2u);
        EXPECT_EQ(painter.records()[0].color, c.a);
        EXPECT_EQ(painter.records()[1].color, c.b);
    }
}

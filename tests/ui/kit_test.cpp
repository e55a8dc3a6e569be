// The view kit as a user meets it: found by component id, pressed, hovered and picked from
// in a headless view, with the messages that reach the editor and the colours it paints.
#include "ui/kit.hpp"

#include "help.hpp"
#include "params.hpp"
#include "style.hpp"
#include "support/ui_harness.hpp"

#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui;
using ui_harness::Harness;
using Strings = std::vector<std::string>;

// Fonts are loaded once for the suite, before any view is laid out. Each test hands the harness a
// function that builds the view, not a finished view, and then reads back components, painted
// records or the messages sent.
class KitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { style::load_fonts(); }
};

TEST_F(KitTest, ActionIdsCarryTheMessagesDebugText) {
    struct Case {
        std::string label;
        UiMessage message;
        std::string_view id;
    };
    // The id joins "action.", the message's debug text and the label with a dot between the last
    // two: the Amp tab labelled AMP becomes "action.Tab(Amp).AMP". Renaming a label or changing
    // the debug text therefore changes the id by which tests find the button.
    const Case cases[] = {
        {"AMP", message::Tab{Tab::Amp}, "action.Tab(Amp).AMP"},
        {"Model", message::CabinetMode{0}, "action.CabinetMode(0).Model"},
        {"Browse…", message::BrowseIr{ir::Side::Left}, "action.BrowseIr(Left).Browse…"},
        {"Mute output", message::TunerMute{}, "action.TunerMute.Mute output"},
        {"Link", message::CabinetLink{}, "action.CabinetLink.Link"},
    };
    for (const auto& c : cases) {
        Harness h([&] { return action(c.label, c.message, false, "help", true); });
        auto found = h.component(c.id);
        EXPECT_EQ(found.kind, "button") << c.id;
        EXPECT_EQ(found.appearance, "native") << c.id;
        EXPECT_EQ(found.text, c.label) << c.id;
        h.press(c.id);
        // The pointer has to move onto the button before it can press, so the help text comes
        // first and the action second.
        EXPECT_EQ(h.take_texts(), (Strings{"Enter(\"help\")", debug_text(c.message)})) << c.id;
    }
}

TEST_F(KitTest, DisabledTextActionsSendNothingButTabsAlwaysSend) {
    struct Case {
        std::string label;
        UiMessage message;
        bool sends;
        float label_alpha;
    };
    // Both actions are built disabled. The cabinet mode obeys, fading its label to 0.35 and
    // staying silent; the tab ignores the flag and keeps full opacity.
    const Case cases[] = {
        {"Model", message::CabinetMode{0}, false, 0.35f},
        {"AMP", message::Tab{Tab::Amp}, true, 1.0f},
    };
    for (const auto& c : cases) {
        Harness h([&] { return action(c.label, c.message, true, "help", false); });
        std::string id = "action." + debug_text(c.message) + "." + c.label;
        h.press(id);
        Strings expected{"Enter(\"help\")"};
        if (c.sends) expected.push_back(debug_text(c.message));
        EXPECT_EQ(h.take_texts(), expected) << id;
        // The messages are taken before the pointer leaves, so that none sent on leaving can join
        // the expected list. The colour is then read with the button at rest.
        h.leave();
        auto texts = h.painted_text(c.label);
        ASSERT_EQ(texts.size(), 1u) << id;
        EXPECT_FLOAT_EQ(texts[0].color.a, c.label_alpha) << id;
    }
}

TEST_F(KitTest, HintAnnouncesAndWithdrawsItsText) {
    Harness h([] {
        return hint("Over the box.", norve_gui::Space<Message>(norve_gui::Length::fixed(40), norve_gui::Length::fixed(20)));
    });
    // The box is 40 by 20, so the first point is its middle and the second lies well outside.
    h.move_to({20, 10});
    h.move_to({200, 150});
    EXPECT_EQ(h.take_texts(), (Strings{"Enter(\"Over the box.\")", "Leave(\"Over the box.\")"}));
}

TEST_F(KitTest, SectionHeadingIsTheUpperCaseTitle) {
    // Each build needs a new element to hand over, so the body is a function and not one shared
    // object.
    auto body = [] { return Element(norve_gui::Text<Message>("x")); };
    Harness titled([&] { return section("amp.pre", "Pre amp", false, body()); });
    auto heading = titled.component("amp.pre.heading");
    EXPECT_EQ(heading.kind, "label");
    EXPECT_EQ(heading.text, "PRE AMP");
    EXPECT_EQ(titled.component("amp.pre").kind, "section");

    Harness untitled([&] { return section("amp.pre", std::nullopt, false, body()); });
    // The list of ids ends every id with a space. This exact match shows that a section without a
    // title adds no heading component at all, not even an empty one.
    EXPECT_EQ(untitled.ids(), "amp.pre ");
}

TEST_F(KitTest, ReorderArrows) {
    struct Case {
        uint64_t slot;
        Direction direction;
        bool enabled;
        std::string_view id;
        std::string_view arrow;
        std::optional<std::string> sent;
    };
    // Slot 3 moves to 4 or 2. Slot 0 has no place to its left, and as slots are unsigned, 0 - 1
    // would wrap to a huge number, so even an enabled arrow sends nothing there. A disabled arrow
    // also stays silent but still shows its help.
    const Case cases[] = {
        {3, Direction::Right, true, "pedal.3.reorder.next", "→", "Reorder(3, 4)"},
        {3, Direction::Left, true, "pedal.3.reorder.previous", "←", "Reorder(3, 2)"},
        {3, Direction::Left, false, "pedal.3.reorder.previous", "←", std::nullopt},
        {0, Direction::Left, true, "pedal.0.reorder.previous", "←", std::nullopt},
    };
    for (const auto& c : cases) {
        Harness h([&] { return reorder(c.slot, c.direction, c.enabled, 1); });
        EXPECT_EQ(h.component(c.id).text, c.arrow);
        h.press(c.id);
        Strings expected{"Enter(\"" + std::string(help::text(help::Control::MovePedal)) + "\")"};
        if (c.sent) expected.push_back(*c.sent);
        EXPECT_EQ(h.take_texts(), expected) << c.id;
    }
}

constexpr std::string_view SIZES[] = {"1×12", "2×12", "4×12"};

// Opens the drop-down and picks the row at `row`: the rows lie under the field, each as
// high as the field.
void pick(Harness& h, std::string_view id, int row) {
    // The bounds are read while the drop-down is closed and describe the field alone. The factor
    // 1.5 reaches the middle of row 0: with a field 20 high at the top, row 0 is clicked at 30 and
    // row 1 at 50.
    auto b = h.component(id).bounds;
    h.press(id);
    h.click({b[0] + b[2] / 2, b[1] + b[3] * (1.5f + row)});
}

TEST_F(KitTest, ChoicePastTheEndShowsTheLastLabelAndPickingSendsThePosition) {
    // Index 7 lies beyond the three labels, so the last one, 4×12, is shown instead of reading
    // past the end.
    Harness h([] { return choice_showing(200, SIZES, true, 7, 1); });
    auto c = h.component("parameter.200.selector");
    EXPECT_EQ(c.kind, "selector");
    EXPECT_EQ(c.parameter, 200u);
    EXPECT_EQ(c.control_state, (layout::ControlState{0, 1, 0, 0}));
    EXPECT_EQ(h.painted_text("4×12").size(), 1u);
    pick(h, "parameter.200.selector", 1);
    auto sent = h.take_texts();
    ASSERT_FALSE(sent.empty());
    // The numbers are the parameter, the chosen position counted from 0 and the count of labels.
    // Only the last message is compared, since hovering may send others before it.
    EXPECT_EQ(sent.back(), "Choose(200, 1, 3)");
}

TEST_F(KitTest, DisabledChoiceIsFadedAndTakesNoInput) {
    Harness h([] { return choice_showing(200, SIZES, false, 0, 1); });
    // The second number is 0 here and 1 for the enabled choice above; the other three are the
    // same.
    EXPECT_EQ(h.component("parameter.200.selector").control_state, (layout::ControlState{0, 0, 0, 0}));
    auto texts = h.painted_text("1×12");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0].color.a, 0.35f);
    pick(h, "parameter.200.selector", 1);
    // Help messages may still arrive, so only those that begin with Choose are ruled out.
    for (auto& t : h.take_texts()) EXPECT_EQ(t.rfind("Choose", 0), std::string::npos) << t;
}

TEST_F(KitTest, LinkedRightPathShowsTheLeftValueButSendsItsOwnId) {
    constexpr std::string_view MICS[] = {"Dyn.", "Cond.", "Rib."};
    auto tree = params::ProParams::create();
    // The two paths hold different values, so the label shown tells which one was read: 2 is
    // "Rib." on the left and 0 is "Dyn." on the right.
    tree->set_plain(203, 2);
    tree->set_plain(303, 0);
    struct Case {
        double link;
        std::string_view shown;
    };
    for (Case c : {Case{1.0, "Rib."}, Case{0.0, "Dyn."}}) {
        norve_editor::ParamCache cache(tree);
        // The link is set in the cache and is the only thing that differs between the rounds. It
        // redirects what is shown, not what is sent: a pick goes to 303 in both.
        cache.set(12, c.link);
        Harness h([&] { return path_choice(303, MICS, cache, true); });
        EXPECT_EQ(h.painted_text(c.shown).size(), 1u) << c.link;
        pick(h, "parameter.303.selector", 1);
        auto sent = h.take_texts();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "Choose(303, 1, 3)");
    }
}

TEST_F(KitTest, PathIndexRoundsHalvesAwayAndReadsZeroWithoutAValue) {
    auto tree = params::ProParams::create();
    norve_editor::ParamCache cache(tree);
    tree->set_plain(200, 2.5);
    // The expected value is taken from the tree and not written as a number, so it holds whatever
    // the tree makes of 2.5. std::round takes halves away from zero, so 2.5 would give 3.
    EXPECT_EQ(path_index(200, cache), std::round(tree->get_plain(200).value()));
    EXPECT_EQ(path_index(999, cache), 0u);  // no such parameter
    // A cache made without a tree has no values at all and must read as 0 like an unknown
    // parameter.
    EXPECT_EQ(path_index(200, norve_editor::ParamCache()), 0u);
}

TEST_F(KitTest, ScrimSendsOutsidePressesAndEscapeAndShieldsWhatLiesBelow) {
    Harness h(
        [] {
            Element space = norve_gui::Space<Message>(norve_gui::Length::fixed(60), norve_gui::Length::fixed(40));
            Element panel = layout::mark(layout::Component("panel", "panel", "card"), std::move(space));
            // The outside press and Escape get different messages, so the checks below can tell
            // which of them was sent.
            return scrim(std::move(panel), message::Settings{false}, message::Tuner{false}, std::nullopt);
        },
        {200, 120});
    // A press on the panel itself has to send nothing, or using the panel would close it.
    h.press("panel");
    EXPECT_TRUE(h.take_texts().empty());
    h.click({5, 5});
    EXPECT_EQ(h.take_texts(), Strings{"Settings(false)"});
    h.key(norve_gui::NamedKey::Escape);
    EXPECT_EQ(h.take_texts(), Strings{"Tuner(false)"});
    auto veil = h.paint();
    // The veil is the first thing painted, so it lies beneath the panel; the list must not be
    // empty before its first record is read.
    ASSERT_FALSE(veil.empty());
    EXPECT_EQ(veil[0].color, (norve_gui::Color{0, 0, 0, 0.85f}));
}

TEST_F(KitTest, ToolWithoutAMessageCannotBePressed) {
    for (bool has_message : {true, false}) {
        // An empty optional is how a tool is given nothing to send. Its help on hover has to work
        // in both rounds.
        std::optional<UiMessage> sent;
        if (has_message) sent = message::Displays{};
        Harness h([&] {
            // The tool is wrapped in a marked component because the harness finds what to press by
            // component id.
            return layout::mark(layout::Component("tool", "button", "pulse"),
                                ui::tool(widgets::GlyphKind::Pulse, sent, true, "Show the displays."));
        });
        h.press("tool");
        Strings expected{"Enter(\"Show the displays.\")"};
        if (has_message) expected.push_back("Displays");
        EXPECT_EQ(h.take_texts(), expected);
    }
}

TEST_F(KitTest, SurfaceAndLabelComponents) {
    Harness h([] {
        return surface("header", "graphite-header", false, label("header.title", "Settings", 15));
    });
    auto panel = h.component("header");
    EXPECT_EQ(panel.kind, "panel");
    EXPECT_EQ(panel.appearance, "graphite-header");
    // No size is given to this harness, so the width is that of its default view.
    EXPECT_EQ(panel.bounds[2], 320);  // fills the window
    auto title = h.component("header.title");
    EXPECT_EQ(title.kind, "label");
    EXPECT_EQ(title.appearance, "live-text");
    EXPECT_EQ(title.text, "Settings");
    EXPECT_EQ(title.bounds[3], 16);  // absolute line height
}

// Under the artwork scene the panels and sections paint nothing of their own but keep
// their place.
TEST_F(KitTest, BakedPanelsPaintNoFaceButKeepTheirBounds) {
    auto quads = [](Harness& h) {
        size_t n = 0;
        // The comparison adds 1 for each quad and 0 for the rest, so text records are left out of
        // the count.
        for (auto& r : h.paint()) n += r.kind == norve_gui::PaintRecord::Kind::Quad;
        return n;
    };
    for (bool baked : {false, true}) {
        Harness h([&] {
            return surface("panel", "graphite", baked,
                           section("panel.box", std::nullopt, baked, Element(norve_gui::Text<Message>("x"))));
        });
        // Unbaked, the panel and the section paint one face each, which makes two. Baked, both
        // faces vanish while the text may still be painted.
        EXPECT_EQ(quads(h), baked ? 0u : 2u) << baked;
        // The section has the same bounds as its panel in both rounds, so baking may change the
        // paint but must not move or inset anything.
        EXPECT_EQ(h.component("panel").bounds, (layout::Bounds{0, 0, 320, 200})) << baked;
        EXPECT_EQ(h.component("panel.box").bounds, (layout::Bounds{0, 0, 320, 200})) << baked;
    }
}

}  // namespace

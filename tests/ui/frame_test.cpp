// The editor frame as measured and as used: the exact surface and section bounds, the
// header's texts and buttons, the knob readouts, the footer's priority, and the messages a
// user's presses and drags send.
#include "support/editor_harness.hpp"
#include "support/ui_harness.hpp"

#include <gtest/gtest.h>

#include "layout/manifest.hpp"
#include "help.hpp"
#include "style.hpp"
#include "style/controls.hpp"
#include "ui/frame.hpp"
#include "ui/knobs.hpp"
#include "ui/utility.hpp"

namespace {

using test_support::EditorHarness;

// Fonts are loaded once before the first test of the suite, because the layouts measured here
// depend on the width of their texts. The tests use two routes: measure gives the component list
// of an editor's current state, and ui_harness::Harness composes the same editor and collects the
// messages that presses send.
class Frame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { style::load_fonts(); }

    // The editor is composed from its state at the time of the call, so a test that changes the
    // state has to measure again to see the effect.
    layout::Manifest measure(EditorHarness& h) {
        return layout::resolve<ui::Message>(h.ui().layout_key(h.cache), [&] { return h.ui().compose(h.cache, false); });
    }
    // The result points into the manifest passed in, so that manifest has to outlive it and must
    // not be reassigned while the pointer is in use. An id that is absent gives null.
    static const layout::Component* find(const layout::Manifest& m, std::string_view id) {
        for (const auto& c : m.components)
            if (c.id == id) return &c;
        return nullptr;
    }
};

TEST_F(Frame, AmpSurfacesAndSectionsHaveTheirExactBounds) {
    EditorHarness h;
    const layout::Manifest m = measure(h);
    struct Case {
        const char* id;
        layout::Bounds bounds;
    };
    // The surfaces tile the 864 by 476 frame: 52 + 396 + 28 = 476 down and 610 + 254 = 864 across.
    // The sections tile the controls in turn: 376.75 + 233.25 and 428 + 182 both make 610, and two
    // rows of 198 make 396. A change to one bound therefore needs a matching change in its
    // neighbour.
    const Case cases[] = {
        {"surface.header", {0, 0, 864, 52}},
        {"surface.footer", {0, 448, 864, 28}},
        {"surface.controls", {0, 52, 610, 396}},
        {"surface.utility", {610, 52, 254, 396}},
        {"amp.pre", {0, 52, 376.75f, 198}},
        {"amp.power", {376.75f, 52, 233.25f, 198}},
        {"amp.tone", {0, 250, 428, 198}},
        {"amp.reverb", {428, 250, 182, 198}},
        {"parameter.100.knob", {18.875f, 94, 52, 52}},
        {"utility.input-left-meter", {622, 199.084f, 16, 86.916f}},
    };
    for (const Case& c : cases) {
        const layout::Component* found = find(m, c.id);
        // The assertion ends the test on a missing component, since the loop below reads through
        // the pointer.
        ASSERT_NE(found, nullptr) << c.id;
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(found->bounds[i], c.bounds[i], 0.002) << c.id << " [" << i << "]";
    }
    // No value means that the manifest passed validation; a failure would come back as a value.
    EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);
}

TEST_F(Frame, AmpTabBuildsOnlyTheAmplifierWithItsLargeKnobs) {
    EditorHarness h;
    const layout::Manifest m = measure(h);
    std::vector<uint32_t> large, knobs;
    for (const auto& c : m.components) {
        // Knobs numbered below 100 are outside the amplifier's count. The check for a parameter
        // comes before it is read, because components such as labels may have none.
        if (c.kind != "knob" || !c.parameter || *c.parameter < 100) continue;
        knobs.push_back(*c.parameter);
        if (c.appearance == "aluminum-ring") large.push_back(*c.parameter);
        // A search that may only start at position 0 finds the prefix there or nowhere, so npos
        // means that the id does not begin with it.
        EXPECT_EQ(c.id.rfind("cab.", 0), std::string::npos);
    }
    EXPECT_EQ(knobs.size(), 15u);
    // The vectors are compared in order, so this also fixes the sequence in which the large knobs
    // appear in the manifest.
    EXPECT_EQ(large, (std::vector<uint32_t>{100, 105, 108, 109, 110}));
    for (const auto& c : m.components) EXPECT_NE(c.id.rfind("pedal.", 0), 0u) << c.id;
}

TEST_F(Frame, OversamplingLabels) {
    struct Case {
        double choice;
        std::optional<uint32_t> running;
        const char* label;
        bool on;
    };
    // A running rate takes the place of the chosen one in the label: choice 3 reads 4× until the
    // engine reports 1, then 2×. The two numberings are one apart, as 1× is choice 1 but running
    // value 0. Auto keeps its name and adds the running rate. The button is off only for the
    // choice of 1×.
    const Case cases[] = {
        {0, std::nullopt, "Auto", true},  {0, 1, "Auto 2×", true}, {1, 0, "1×", false},
        {1, std::nullopt, "1×", false},    {3, std::nullopt, "4×", true}, {3, 1, "2×", true},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.set_plain(params::ids::OVERSAMPLING, c.choice);
        // The value is set straight on the editor with no tick after it, because a tick would
        // overwrite it with what the telemetry holds.
        h.ui().running_oversampling = c.running;
        const ui::OversamplingFace f = ui::oversampling_face(h.ui(), h.cache);
        EXPECT_EQ(f.label, c.label);
        EXPECT_EQ(f.on, c.on) << c.label;
    }
    // The component writes the sign as X.
    EditorHarness h;
    h.ui().running_oversampling = 1;
    const layout::Manifest m = measure(h);
    const layout::Component* c = find(m, "action.Oversampling");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, "Auto 2X");
}

TEST_F(Frame, HeaderComponentsFollowTheEditorState) {
    EditorHarness h;
    layout::Manifest m = measure(h);
    EXPECT_EQ(find(m, "action.Metronome"), nullptr);  // plug-ins have no metronome button
    ASSERT_NE(find(m, "action.Settings"), nullptr);
    EXPECT_EQ(find(m, "action.Settings")->appearance, "settings");
    EXPECT_EQ(find(m, "header.brand")->text, "QUORVA AMP PRO");
    ASSERT_NE(find(m, "header.presets.selector"), nullptr);

    // A notice with no content is enough: its presence alone turns the settings button's
    // appearance from settings to update.
    h.ui().notice = release_notice::Notice{};
    h.ui().standalone = true;
    // The manifest is replaced here, so pointers found in the earlier one are no longer valid and
    // each component is looked up again.
    m = measure(h);
    ASSERT_NE(find(m, "action.Metronome"), nullptr);
    const layout::Component* settings = find(m, "action.Settings");
    EXPECT_EQ(settings->appearance, "update");
    EXPECT_EQ(settings->control_state, (layout::ControlState{0, 1, 0, 0}));
}

TEST_F(Frame, KnobReadouts) {
    struct Case {
        uint32_t id;
        double plain;
        std::optional<double> spread;
        bool mono;
        const char* text;
    };
    // Parameters 0 and 1 read in decibels with one decimal and an explicit plus sign when
    // positive. 103 and 100 read as bare numbers with no sign.
    const Case cases[] = {
        {0, -6, std::nullopt, false, "-6.0 dB"},
        {1, 3, std::nullopt, false, "+3.0 dB"},
        {103, 2, std::nullopt, false, "2.0"},
        {100, 5, std::nullopt, false, "5.0"},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.set_plain(c.id, c.plain);
        if (c.spread) h.set_plain(c.id + 50, *c.spread);
        h.ui().mono = c.mono;
        const widgets::KnobFace face = h.ui().knob_face(h.cache, c.id, false);
        EXPECT_EQ(ui::knob_value_text(h.ui(), h.cache, c.id, face), c.text) << c.id;
    }
    // A spread shows both sides; in mono the same knob shows its plain value.
    EditorHarness h;
    h.set_plain(100, 5);
    // The spread of a knob lives 50 above it, so parameter 150 belongs to 100. At 0.5 the two
    // sides differ and the readout has to name both.
    h.set_plain(150, 0.5);
    widgets::KnobFace face = h.ui().knob_face(h.cache, 100, true);
    // The readout is given the face as well as the editor, so the arc is checked first: without
    // one there would be no spread to print.
    ASSERT_TRUE(face.arc.has_value());
    EXPECT_EQ(ui::knob_value_text(h.ui(), h.cache, 100, face).substr(0, 2), "L ");
    EXPECT_NE(ui::knob_value_text(h.ui(), h.cache, 100, face).find("  R "), std::string::npos);
    h.ui().mono = true;
    // The face is built again after the switch, since the earlier one still describes the stereo
    // state with its arc.
    face = h.ui().knob_face(h.cache, 100, true);
    EXPECT_EQ(ui::knob_value_text(h.ui(), h.cache, 100, face), "5.0");
}

TEST_F(Frame, FooterPriority) {
    struct Case {
        std::optional<uint32_t> width_help;
        bool mono;
        bool settings;
        std::optional<std::string> status;
        bool hover;
        std::string expected;  // empty: the default text
    };
    const std::string width = "Stereo width: drag to set, right-click to clear.";
    // Each row sets several sources at once to show which one wins. Width help comes first, then
    // the status, then the hovered preset, then the default. Width help drops out in mono, for a
    // knob without a twin and while the settings are open. The last row shows that open settings
    // silence the hover text too.
    const Case cases[] = {
        {100, false, false, "Saved.", true, width},
        {100, true, false, "Saved.", false, "Saved."},   // mono: no width text
        {103, false, false, std::nullopt, false, ""},    // Stage has no twin
        {100, false, true, "Copied.", true, "Copied."},  // settings open: status still shows
        {std::nullopt, false, true, std::nullopt, true, ""},
    };
    // Every case gets a new editor, so no status or hover from the row before can decide the
    // result.
    for (const Case& c : cases) {
        EditorHarness h;
        h.ui().width_help = c.width_help;
        h.ui().mono = c.mono;
        h.ui().settings_open = c.settings;
        h.ui().status_text = c.status;
        h.ui().preset_hover = c.hover;
        const std::string expected = c.expected.empty() ? std::string(help::default_text()) : c.expected;
        EXPECT_EQ(ui::footer_text(h.ui(), h.cache), expected);
    }
    // Hover over the selector without anything of higher priority names the preset.
    EditorHarness h;
    h.ui().preset_hover = true;
    const std::string text = ui::footer_text(h.ui(), h.cache);
    EXPECT_NE(text, help::default_text());
    // Nothing has ticked, so no preset is selected yet; the text still has to name the first
    // entry.
    EXPECT_NE(text.find(h.ui().preset_state.entries.front().name), std::string::npos);
}

// What the program around the editor tells the player (the standalone host's failed save)
// shows in the footer, a long path cut as a failure's is, and stays through the player's
// actions until another text takes the line.
TEST(FooterNotice, AHostNoticeStaysUntilAnotherTextReplacesIt) {
    EditorHarness h;
    const std::string notice = "The sound could not be saved to /home/u/.local/share/Application Support/Kestrune DSP/"
                               "Quorva Amp Pro/plugin.state: Permission denied.";
    h.ui().update(norve_editor::HostNotice{notice}, h.cache, h.context);
    // The expected text goes through footer_status as well, so this test is about how long the
    // notice stays and leaves the cutting to the next one.
    EXPECT_EQ(ui::footer_text(h.ui(), h.cache), ui::footer_status(notice));
    h.send(ui::message::Displays{});
    h.send(ui::message::Tab{ui::Tab::Pedals});
    h.tick();
    EXPECT_EQ(ui::footer_text(h.ui(), h.cache), ui::footer_status(notice)) << "no action of the player's answers it";
    // Help text that arrives on hover is such a replacement: it takes the line at once, without a
    // tick.
    h.send(ui::message::Enter{"Drive"});
    EXPECT_EQ(ui::footer_text(h.ui(), h.cache), "Drive");
}

// A failure naming a file with a very long name still shows what went wrong on the line.
TEST(FooterStatus, CutsOnlyOverlongWordsInTheirMiddle) {
    const std::string n64(64, 'n'), n100(100, 'n');
    const std::string e_acute = "\xc3\xa9";  // two bytes
    struct Case { std::string failure, shown; };
    // A word counts up to the next space, punctuation included. "/p/", 60 letters and the colon
    // make 64 bytes and stay whole. The longer name keeps 30 bytes on each side of the ellipsis:
    // "/p/" with 27 letters in front, 17 letters with the 13 bytes of ".norvepreset:" behind.
    // Double and trailing spaces survive. In the last row the 30th byte would fall inside the
    // accented letter, so the front stops at 29.
    const Case cases[] = {
        {"Choose a preset name.", "Choose a preset name."},
        {"/p/" + n64.substr(4) + ": Read-only file system", "/p/" + n64.substr(4) + ": Read-only file system"},  // 64 bytes kept
        {"/p/" + n100 + ".norvepreset: File name too long",
         "/p/" + std::string(27, 'n') + "\u2026" + std::string(17, 'n') + ".norvepreset: File name too long"},
        {"a  b ", "a  b "},
        // A cut never splits a character: 29 bytes then the two of an accented letter.
        {std::string(29, 'x') + e_acute + std::string(40, 'y'), std::string(29, 'x') + "\u2026" + std::string(30, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::footer_status(c.failure), c.shown) << c.failure;
}

TEST_F(Frame, ALongStatusDropsTheMakerMark) {
    EditorHarness h;
    const layout::Manifest short_status = measure(h);
    // The mark is shown to be there first, so its absence later can only come from the status.
    EXPECT_NE(find(short_status, "footer.maker"), nullptr);
    h.ui().status_text = std::string(300, 'W');
    const layout::Manifest long_status = measure(h);
    EXPECT_EQ(find(long_status, "footer.maker"), nullptr);
}

TEST_F(Frame, PressesAndDragsSendTheirMessages) {
    EditorHarness e;
    // The harness draws the editor's state but nothing passes its messages back. The presses below
    // therefore act on an unchanged frame: the selector's press asks for the menu without opening
    // it.
    ui_harness::Harness h([&] { return e.ui().compose(e.cache, false); }, {864, 476});
    h.press("action.Tab(Pedals).PEDALS");
    h.press("action.Tab(Cabinet).CAB");
    h.press("action.Tuner");
    h.press("action.Displays");
    h.press("header.presets.selector");
    const std::vector<std::string> texts = h.take_texts();
    // Hovering on the way to a button adds help messages, so each expected text is searched for
    // instead of comparing the whole list.
    auto has = [&](std::string_view t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("Tab(Pedals)"));
    EXPECT_TRUE(has("Tab(Cabinet)"));
    EXPECT_TRUE(has("Tuner(true)"));
    EXPECT_TRUE(has("Displays"));
    EXPECT_TRUE(has("Preset(Menu(true))"));

    // A drag on a knob is one gesture: begin, sets, end.
    const norve_gui::Point centre = h.centre("parameter.113.knob");
    h.driver().move_to(centre);
    h.driver().press();
    // Upward movement lowers y. The 30 units have to be enough to produce at least one set between
    // the begin and the end.
    h.driver().move_to({centre.x, centre.y - 30});
    h.driver().release();
    std::vector<norve_editor::ParamEdit> edits;
    // The edits may be spread over several messages. They are joined in the order of arrival,
    // because the order is what the checks below are about.
    for (const ui::Message& m : h.take())
        if (const auto* p = std::get_if<norve_editor::ParamMessage>(&m)) edits.insert(edits.end(), p->edits.begin(), p->edits.end());
    // The assertion guards the front, back and index reads below, which need a list that is not
    // empty.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), norve_editor::ParamEdit::begin(113));
    EXPECT_EQ(edits[1].kind, norve_editor::ParamEdit::Kind::Set);
    EXPECT_EQ(edits.back(), norve_editor::ParamEdit::end(113));
}

// The standalone application with no input device open: the Input knob reads OFF in the
// accent colour, takes no drag, opens the settings when pressed and names the fix on hover
// and in the footer. The plug-ins (no device snapshot) and a running input never show it.
TEST_F(Frame, InputKnobWithNoInputOpen) {
    EditorHarness e;
    // A device snapshot that is present but names no input is the state under test. It differs
    // from having no snapshot, which is how a plug-in looks.
    e.ui().devices = ui::devices::Devices{};
    ui_harness::Harness h([&] { return e.ui().compose(e.cache, false); }, {864, 476});
    EXPECT_EQ(h.component("parameter.0.value").text, "OFF");
    const std::vector<norve_gui::PaintRecord> off = h.painted_text("OFF");
    // Exactly one painted text is required, both so that front is valid and so that the colour is
    // surely the knob's.
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off.front().color, style::ACCENT);
    EXPECT_EQ(h.component("footer.help").text, help::INPUT_OFF);

    h.hover("parameter.0.knob");
    const norve_gui::Point centre = h.centre("parameter.0.knob");
    h.driver().press();
    // This is the same drag that produces edits on knob 113 in the test above, so finding none
    // here shows that the knob is held.
    h.driver().move_to({centre.x, centre.y - 30});
    h.driver().release();
    bool dragged = false, hint = false, settings = false;
    // The messages arrive in one mixed list. The flags gather over all of it, so the test does not
    // depend on the order of the hint and the settings message.
    for (const ui::Message& m : h.take()) {
        dragged = dragged || std::holds_alternative<norve_editor::ParamMessage>(m);
        const auto* u = std::get_if<ui::UiMessage>(&m);
        // Messages that are not UiMessage, such as parameter edits, have been counted above and
        // hold neither of the two kinds sought below.
        if (u == nullptr) continue;
        if (const auto* enter = std::get_if<ui::message::Enter>(u)) hint = hint || enter->text == help::INPUT_OFF;
        if (const auto* opened = std::get_if<ui::message::Settings>(u)) settings = settings || opened->open;
    }
    EXPECT_FALSE(dragged) << "the Input knob moved with no input open";
    EXPECT_TRUE(hint) << "no input-off help on hover";
    EXPECT_TRUE(settings) << "a press did not open the settings";

    struct Case {
        const char* name;
        std::optional<ui::devices::Devices> devices;
        std::string value;
    };
    ui::devices::Devices running;
    running.input = "system";
    // Both rows have to give the normal readout and the default footer: one has no snapshot, the
    // other a snapshot with an input named.
    const Case cases[] = {{"plug-in", std::nullopt, "+0.0 dB"}, {"input running", running, "+0.0 dB"}};
    for (const Case& c : cases) {
        EditorHarness other;
        other.ui().devices = c.devices;
        ui_harness::Harness v([&] { return other.ui().compose(other.cache, false); }, {864, 476});
        EXPECT_EQ(v.component("parameter.0.value").text, c.value) << c.name;
        EXPECT_EQ(v.component("footer.help").text, help::default_text()) << c.name;
    }
}

TEST_F(Frame, SelectedRowOffset) {
    using Row = ui::preset_menu::MenuRow;
    // Offsets add up the rows above the chosen one. The first heading takes 20 and factory:a
    // another 20, which puts factory:b at 40. If factory:b is as high as the row before it, it
    // ends at 60, and the later heading takes the 27 up to 87. A heading below other rows is thus
    // higher than the first.
    const std::vector<Row> rows = {
        {Row::Heading{"FACTORY"}}, {Row::Entry{"factory:a", "A", {}}}, {Row::Entry{"factory:b", "B", {}}},
        {Row::Heading{"USER"}},    {Row::Entry{"user:c", "C", {}}},    {Row::Import{}},
    };
    EXPECT_EQ(ui::selected_row_offset(rows, "factory:a"), 20.0f);
    EXPECT_EQ(ui::selected_row_offset(rows, "factory:b"), 40.0f);
    EXPECT_EQ(ui::selected_row_offset(rows, "user:c"), 87.0f);
    // A key that is not in the list gives no offset, which a caller can tell apart from a row at
    // 0.
    EXPECT_EQ(ui::selected_row_offset(rows, "user:gone"), std::nullopt);
}

TEST_F(Frame, PresetChosenFromTheOpenMenu) {
    EditorHarness e;
    // The temporary manifest lives until the end of this statement, long enough to compare the
    // pointer with null but not to keep it.
    EXPECT_EQ(find(measure(e), "header.presets.menu"), nullptr);
    e.send(ui::message::Preset{ui::preset_action::Menu{true}});
    const layout::Manifest m = measure(e);
    const layout::Component* menu = find(m, "header.presets.menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text, e.ui().preset_state.menu.text());
    // The third bound is the width. The menu component has to be exactly as wide as the width kept
    // in the preset state.
    EXPECT_EQ(menu->bounds[2], e.ui().preset_state.menu.width);

    // This reference points into the editor's own list, so nothing may reload the presets while it
    // is in use.
    const presets::Entry& second = e.ui().preset_state.entries.at(1);
    // The harness is made after the menu was opened, because the choices can be pressed only in a
    // frame that shows them.
    ui_harness::Harness h([&] { return e.ui().compose(e.cache, false); }, {864, 476});
    h.press("header.presets.choice." + second.key);
    const std::vector<std::string> texts = h.take_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Preset(Select(\"" + second.key + "\"))"), texts.end())
        << ::testing::PrintToString(texts);
}

}  // namespace

// The overlay panels as the user meets them: what stacks over the editor and in which
// order, the tuner's texts and colours, the reference limits, the settings rows in the
// plug-ins and in the standalone application with and without an input, the metronome
// panel's states, and the messages presses, the scrim and Escape send.
#include "support/editor_harness.hpp"
#include "support/ui_harness.hpp"

#include <gtest/gtest.h>

#include "layout/manifest.hpp"
#include "style.hpp"
#include "style/controls.hpp"
#include "ui/frame.hpp"
#include "ui/measure_layout.hpp"
#include "ui/panels.hpp"

namespace {

using test_support::EditorHarness;
using ui_harness::Harness;

// The tests look at the editor in two ways. ui::resolve gives a manifest whose components are
// listed in stacking order, which suits ids, texts and order; window() gives a harness that takes
// clicks and keys and records the messages they send.
class OverlayPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { style::load_fonts(); }

    // rfind with position 0 matches only at the start of the id. The ids keep the manifest's
    // order, so comparing the result with a list also checks the order of the rows.
    static std::vector<std::string> ids_with_prefix(const layout::Manifest& m, std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& c : m.components)
            if (c.id.rfind(prefix, 0) == 0) out.push_back(c.id);
        return out;
    }
    // Returns the first match, or null when the id is absent. The pointer leads into the manifest,
    // so the manifest has to be a named variable that outlives it.
    static const layout::Component* find(const layout::Manifest& m, std::string_view id) {
        for (const auto& c : m.components)
            if (c.id == id) return &c;
        return nullptr;
    }
    // The editor's whole window, as the framework shows it.
    static Harness window(EditorHarness& h) {
        // The view holds a reference to the EditorHarness, which must therefore outlive the
        // window. Messages sent here are only recorded and do not reach the editor, so a panel
        // stays open after a press that asks to close it.
        return Harness([&] { return h.ui().compose(h.cache, false); }, layout::LOGICAL_SIZE);
    }
};

// With nothing to stack, layered must hand back the element it was given, without a wrapper around
// it. The editor's tree then stays the same as if there were no overlays.
TEST_F(OverlayPanels, NothingOpenGivesTheBaseElementItself) {
    EditorHarness h;
    ui::Element base = ui::editor(h.ui(), h.cache, false, true);
    // The address is taken before the move, since base is empty afterwards; the same address in
    // the result proves that it is the same widget.
    auto* widget = base.get();
    ui::Element result = ui::layered(h.ui(), std::move(base), h.cache);
    EXPECT_EQ(result.get(), widget);
    // The metronome panel exists only in the standalone application.
    h.ui().metronome_panel_open = true;
    // The first base was moved into layered, so the second check needs a newly built one.
    base = ui::editor(h.ui(), h.cache, false, true);
    widget = base.get();
    EXPECT_EQ(ui::layered(h.ui(), std::move(base), h.cache).get(), widget);
}

// The panels are opened from the topmost down, settings first and metronome last, so an order that
// followed the opening would come out reversed and fail.
TEST_F(OverlayPanels, OpenPanelsStackInTheirFixedOrder) {
    EditorHarness h;
    h.ui().standalone = true;
    h.send(ui::message::Settings{true});
    h.send(ui::message::Tuner{true});
    h.send(ui::message::Metronome{ui::metronome::action::Panel{true}});
    const layout::Manifest m = ui::resolve(h.ui(), h.cache);
    // Returns the position of an id in the manifest. A missing id is reported as a failure at
    // once, and the 0 only lets the comparison go on.
    auto at = [&](std::string_view id) {
        for (size_t i = 0; i < m.components.size(); ++i)
            if (m.components[i].id == id) return i;
        ADD_FAILURE() << id;
        return size_t(0);
    };
    // Each line compares a component of the lower layer with one of the layer above it: the
    // editor, then the metronome, then the tuner, then the settings.
    EXPECT_LT(at("surface.footer"), at("metronome.panel"));
    EXPECT_LT(at("metronome.close"), at("tuner.heading"));
    EXPECT_LT(at("tuner.close"), at("settings.title"));
    EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);

    // The settings card lies on top: Escape closes it and leaves the tuner open.
    Harness w = window(h);
    // With three panels open, Escape must reach the topmost one alone and send exactly one
    // message.
    w.key(norve_gui::NamedKey::Escape);
    EXPECT_EQ(w.take_texts(), std::vector<std::string>{"Settings(false)"});
}

TEST_F(OverlayPanels, TunerTexts) {
    struct NoteCase {
        int32_t note;
        ui::NoteName name;
    };
    // The octave is the note divided by 12 and rounded down, minus 1: 69 gives 5 - 1 = 4. Note -1
    // must round down to -1 and give octave -2; plain integer division would give 0 and the wrong
    // octave -1. The sharp is a sign of its own for display, but a plain # in the joined text.
    const NoteCase notes[] = {
        {69, {"A", "", "A4"}},
        {61, {"C", "\u266F", "C#4"}},
        {48, {"C", "", "C3"}},
        {-1, {"B", "", "B-2"}},
        {0, {"C", "", "C-1"}},
        {-12, {"C", "", "C-2"}},
    };
    for (const NoteCase& c : notes) EXPECT_EQ(ui::note_name(c.note), c.name) << c.note;

    struct CentsCase {
        float cents;
        const char* text;
    };
    // Halves round to the even number, so 2.5 gives +2 and 3.5 gives +4. A value that rounds to
    // zero carries no sign, and negative values use the real minus sign, not a hyphen.
    const CentsCase cents[] = {
        {0.4f, "0"}, {-0.4f, "0"}, {0.0f, "0"}, {2.5f, "+2"}, {3.5f, "+4"}, {-2.6f, "\u22123"}, {-3.4f, "\u22123"}, {49.6f, "+50"},
    };
    for (const CentsCase& c : cents) EXPECT_EQ(ui::cents_text(c.cents), c.text) << c.cents;

    EXPECT_EQ(ui::frequency_text(440.0f), "440.00 Hz");
    EXPECT_EQ(ui::frequency_text(82.4069f), "82.41 Hz");
    // Here a half goes up, unlike in the cents: 440.5 reads 441, where rounding to even would give
    // 440.
    EXPECT_EQ(ui::reference_text(440.4f), "440 Hz");
    EXPECT_EQ(ui::reference_text(440.5f), "441 Hz");
}

// The colours depend on the cents and on the state of the reading, so the rows vary one of them at
// a time around the same note.
TEST_F(OverlayPanels, TunerReadoutColours) {
    using tuner::ReadingState;
    const norve_gui::Color green{0.36f, 0.80f, 0.46f, 1};
    struct Case {
        tuner::Reading reading;
        const char* live_text;
        const char* cents;
        const char* unit;
        norve_gui::Color note;
        norve_gui::Color cents_colour;
        float alpha;
    };
    // The first two rows both read 3 cents flat, yet only -2.6 is green, so the colour must follow
    // the exact value and not the rounded text. A held reading is dimmed to 0.4 and loses its
    // green even at -2.6, and without a reading all the texts are empty, the unit included.
    const Case cases[] = {
        {{61, -2.6f, 277.0f, ReadingState::Live}, "C#4", "\u22123", "cents", green, green, 1},
        {{61, -3.4f, 277.0f, ReadingState::Live}, "C#4", "\u22123", "cents", style::LIGHT_TEXT, style::ACCENT, 1},
        {{61, -2.6f, 277.0f, ReadingState::Held}, "C#4", "\u22123", "cents", style::LIGHT_TEXT.with_alpha(0.4f),
         style::GREY, 0.4f},
        {{0, 0, 0, ReadingState::None}, "", "", "", style::LIGHT_TEXT, style::GREY, 1},
    };
    for (const Case& c : cases) {
        const ui::TunerReadout r = ui::tuner_readout(c.reading);
        EXPECT_EQ(r.name.live, c.live_text);
        EXPECT_EQ(r.cents, c.cents) << c.live_text;
        EXPECT_EQ(r.cents_unit, c.unit) << c.live_text;
        EXPECT_EQ(r.note_colour, c.note) << c.reading.cents;
        EXPECT_EQ(r.cents_colour, c.cents_colour) << c.reading.cents;
        EXPECT_EQ(r.alpha, c.alpha);
    }
    // The octave changes between B and C: 59 / 12 gives 4 and so octave 3, while 61 / 12 gives 5
    // and so octave 4.
    EXPECT_EQ(ui::tuner_readout({61, -2.6f, 277.0f, ReadingState::Live}).octave, "4");
    EXPECT_EQ(ui::tuner_readout({59, 0, 0, ReadingState::Live}).octave, "3");
}

TEST_F(OverlayPanels, TunerBeforeTheFirstReadingShowsOnlyTheHint) {
    EditorHarness h;
    h.send(ui::message::Tuner{true});
    const layout::Manifest m = ui::resolve(h.ui(), h.cache);
    // Before a reading these components are left out of the manifest altogether and not merely
    // given empty texts.
    for (const char* absent : {"tuner.note", "tuner.cents", "tuner.frequency"}) EXPECT_EQ(find(m, absent), nullptr) << absent;
    // Stops the test here if the hint is missing, because the next line dereferences the pointer.
    ASSERT_NE(find(m, "tuner.hint"), nullptr);
    EXPECT_EQ(find(m, "tuner.hint")->text, "Play a string");
    EXPECT_EQ(find(m, "tuner.reference")->text, "440 Hz");
    EXPECT_EQ(find(m, "tuner.trace")->control_state, std::nullopt);
    EXPECT_NE(find(m, "action.TunerMute.Mute output"), nullptr);
    // Nothing of the readout is painted either: no lone unit under the hint.
    Harness w = window(h);
    EXPECT_EQ(w.painted_text("Play a string").size(), 1u);
    EXPECT_TRUE(w.painted_text("cents").empty());
}

// The reference runs from 425 to 455. At either end the chevron that would leave the range sends
// nothing, while the other one still works.
TEST_F(OverlayPanels, TunerReferenceStopsAtItsLimits) {
    struct Case {
        float reference;
        std::vector<std::string> sent;  // pressing left, then right
    };
    const Case cases[] = {
        {425, {"TunerReference(1)"}},
        {440, {"TunerReference(-1)", "TunerReference(1)"}},
        {455, {"TunerReference(-1)"}},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.send(ui::message::Tuner{true});
        // Set after the panel opens, because opening it loads the reference from the preferences
        // and would replace a value set earlier.
        h.ui().tuner_reference = c.reference;
        Harness w = window(h);
        const layout::Component value = w.component("tuner.reference");
        // The chevrons sit on either side of the value, 5 points away.
        w.click({value.bounds[0] - 14, value.bounds[1] + value.bounds[3] / 2});
        w.click({value.bounds[0] + value.bounds[2] + 14, value.bounds[1] + value.bounds[3] / 2});
        // The clicks also move the pointer over other controls, so only the reference messages are
        // kept. Their order shows which chevron sent which.
        std::vector<std::string> sent;
        for (const std::string& t : w.take_texts())
            if (t.rfind("TunerReference", 0) == 0) sent.push_back(t);
        EXPECT_EQ(sent, c.sent) << c.reference;
    }
}

// A press on the scrim and the Escape key are tested in the same window. The first message is not
// applied, so the panel is still open when the key arrives.
TEST_F(OverlayPanels, ScrimPressAndEscapeCloseEachPanel) {
    struct Case {
        const char* name;
        std::function<void(EditorHarness&)> open;
        const char* press;
        const char* escape;
    };
    // The metronome answers Escape with a message of its own instead of Panel(false), because the
    // first Escape may only end the typing of a tempo and must then leave the panel open.
    const Case cases[] = {
        {"tuner", [](EditorHarness& h) { h.send(ui::message::Tuner{true}); }, "Tuner(false)", "Tuner(false)"},
        {"settings", [](EditorHarness& h) { h.send(ui::message::Settings{true}); }, "Settings(false)", "Settings(false)"},
        {"metronome",
         [](EditorHarness& h) {
             // Without this flag the open metronome panel is not shown, and there would be no
             // scrim to press.
             h.ui().standalone = true;
             h.send(ui::message::Metronome{ui::metronome::action::Panel{true}});
         },
         "Metronome(Panel(false))", "Metronome(Escape)"},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        c.open(h);
        Harness w = window(h);
        w.click({4, 470});  // the footer's corner: under the scrim, outside every card
        std::vector<std::string> sent = w.take_texts();
        // The list must match exactly, so this also proves that the footer under the scrim gets
        // neither the press nor a hover.
        EXPECT_EQ(sent, std::vector<std::string>{c.press}) << c.name;
        w.key(norve_gui::NamedKey::Escape);
        EXPECT_EQ(w.take_texts(), std::vector<std::string>{c.escape}) << c.name;
    }
}

// The expected ids are the complete list in order, so a device row that showed up in the plug-ins
// would fail the test. A release notice adds its text and a download link directly under the title
// rows.
TEST_F(OverlayPanels, SettingsRowsInThePlugIn) {
    struct Case {
        std::optional<release_notice::Notice> notice;
        bool copied;
        std::vector<std::string> ids;
        const char* diagnostics;
    };
    const std::vector<std::string> tail{"settings.interface-size.75", "settings.interface-size.100",
                                        "settings.interface-size.125", "settings.interface-size.150",
                                        "settings.link.Manual", "settings.link.Support", "settings.notices",
                                        "settings.diagnostics"};
    // Takes the head by value, so it can append the common rows to its own copy and return that.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {std::nullopt, false, with({"settings.title", "settings.product", "settings.close"}), "Copy diagnostics"},
        {release_notice::Notice{"2.1.0", "https://example.test/r"},
         true,
         with({"settings.title", "settings.product", "settings.close", "settings.notice", "settings.link.Download"}),
         "Copied"},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        // The notice is in place before the panel opens and the editor ticks, so that it is there
        // whichever of the two steps collects it.
        h.services->notice = c.notice;
        h.send(ui::message::Settings{true});
        h.tick();
        // Set last, so that neither the opening nor the tick can change it before the manifest is
        // made.
        h.ui().copied = c.copied;
        const layout::Manifest m = ui::resolve(h.ui(), h.cache);
        EXPECT_EQ(ids_with_prefix(m, "settings."), c.ids);
        EXPECT_EQ(find(m, "settings.diagnostics")->text, c.diagnostics);
        EXPECT_EQ(find(m, "settings.product")->text, "Quorva Amp Pro 2.0.0 (build 559)");
        if (c.notice) {
            EXPECT_EQ(find(m, "settings.notice")->text, "Quorva Amp Pro 2.1.0 is available");
        }
        // The four sizes share the 256-point row equally.
        EXPECT_FLOAT_EQ(find(m, "settings.interface-size.75")->bounds[2], (256 - 3 * 6) / 4.0f);
    }
}

// Presses go through the whole composed window, so this also shows that nothing lies over the
// buttons.
TEST_F(OverlayPanels, SettingsButtonsSendTheirMessages) {
    EditorHarness h;
    h.ui().interface_size_percent = 125;
    h.send(ui::message::Settings{true});
    Harness w = window(h);
    // The expected messages follow this order. The panel stays open throughout, since the window
    // only records what is sent.
    for (const char* id : {"settings.interface-size.150", "settings.notices", "settings.diagnostics",
                           "settings.link.Manual", "settings.close"})
        w.press(id);
    std::vector<std::string> sent;
    // Moving between the buttons sends help texts on entering and leaving, which are dropped here.
    for (const std::string& t : w.take_texts())
        if (t.rfind("Enter", 0) != 0 && t.rfind("Leave", 0) != 0) sent.push_back(t);
    EXPECT_EQ(sent, (std::vector<std::string>{"InterfaceSize(150)", "Notices", "CopyDiagnostics",
                                              "Browse(\"https://www.kestrune.example/quorva-amp-pro/manual\")",
                                              "Settings(false)"}));
}

// The rows follow from the devices alone: the test does not set the standalone flag. It covers the
// choice of rows, their order and the note about a missing device.
TEST_F(OverlayPanels, DeviceRows) {
    using ui::devices::Devices;
    Devices running;
    running.inputs = {"USB In", "Built-in"};
    running.outputs = {"USB Out"};
    running.input = "USB In";
    running.output = "USB Out";
    running.channels = 4;
    // The variants start as copies of the running state, so each one shows just the fields that
    // make its difference.
    Devices off = running;
    off.input.reset();
    off.channels = 0;
    // The input that was lost is what brings up the note row; its text is taken from messages().
    off.missing_input = "Old Interface";
    Devices combined = running;
    // With a combined interface the output row comes first. One channel leaves nothing to choose,
    // so the channel row is absent, as it is with the input off and 0 channels.
    combined.combined_interface = true;
    combined.channels = 1;
    struct Case {
        const char* name;
        Devices devices;
        std::vector<std::string> ids;
        const char* input_text;
    };
    const Case cases[] = {
        {"running", running, {"settings.input", "settings.input-channels", "settings.output"}, "USB In"},
        {"input off", off, {"settings.input", "settings.output", "settings.devices.note"}, "Off"},
        {"combined", combined, {"settings.output", "settings.input"}, "USB In"},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.send(ui::message::Settings{true});
        // The devices are assigned after the panel opens, so that opening it cannot replace them.
        h.ui().devices = c.devices;
        const layout::Manifest m = ui::resolve(h.ui(), h.cache);
        std::vector<std::string> rows;
        for (const std::string& id : ids_with_prefix(m, "settings."))
            if (id.rfind("settings.input", 0) == 0 || id.rfind("settings.output", 0) == 0 ||
                id.rfind("settings.devices", 0) == 0)
                rows.push_back(id);
        EXPECT_EQ(rows, c.ids) << c.name;
        EXPECT_EQ(find(m, "settings.input")->text, c.input_text) << c.name;
        if (const auto* note = find(m, "settings.devices.note")) {
            // The note shows one message per line, so the expected text is built from the same
            // source and joined with line breaks.
            std::vector<std::string> lines = c.devices.messages();
            EXPECT_EQ(note->text, fmt::format("{}", fmt::join(lines, "\n"))) << c.name;
        }
    }
}

TEST_F(OverlayPanels, MetronomeStates) {
    EditorHarness h;
    h.ui().standalone = true;
    h.send(ui::message::Metronome{ui::metronome::action::Panel{true}});
    // Resolves the editor again on each call, so every check sees the state left by the line
    // before it. A missing component reads as "absent", which lets one comparison cover both
    // cases.
    auto appearance = [&](const char* id) {
        const layout::Manifest m = ui::resolve(h.ui(), h.cache);
        const auto* c = find(m, id);
        return c ? c->appearance : std::string("absent");
    };
    EXPECT_EQ(appearance("metronome.start"), "play");
    // Written straight into the shared cell, without a message: the button must follow the cell
    // and not a copy kept by the panel.
    h.tree->metronome->running = true;
    EXPECT_EQ(appearance("metronome.start"), "stop");
    EXPECT_EQ(appearance("metronome.tempo.value"), "native");
    // Editing swaps the value for a text field under another id, so the two are not present
    // together.
    h.send(ui::message::Metronome{ui::metronome::action::EditTempo{}});
    EXPECT_EQ(appearance("metronome.tempo.value"), "absent");
    EXPECT_EQ(appearance("metronome.tempo.field"), "native");

    // Typing, then a press beside the field in the card, keeps the typed tempo.
    Harness w = window(h);
    const layout::Component card = w.component("metronome.panel");
    // The point lies 4 in from the card's lower left corner, inside the card but off its controls.
    // It must commit the tempo and not close the panel.
    w.click({card.bounds[0] + 4, card.bounds[1] + card.bounds[3] - 4});
    EXPECT_EQ(w.take_texts(), std::vector<std::string>{"Metronome(CommitTempo)"});
}

// The cell can hold a number beyond the four choices. The panel must then mark the last one, so 7
// looks the same as 3, instead of leaving the row without a selection.
TEST_F(OverlayPanels, MetronomeSubdivisionAboveThreeSelectsSixteenths) {
    EditorHarness h;
    h.ui().standalone = true;
    h.tree->metronome->subdivision = 7;
    h.send(ui::message::Metronome{ui::metronome::action::Panel{true}});
    Harness w = window(h);
    // The selected choice is outlined in the accent colour, the others in grey.
    const auto records = w.paint();
    // Matches a component to the first quad painted with a border at the same left, top and width.
    // The comparison is exact, as both come from the same layout. If nothing matches, the failure
    // names the id.
    auto outline = [&](const char* id) {
        const layout::Component c = w.component(id);
        for (const auto& r : records)
            if (r.kind == norve_gui::PaintRecord::Kind::Quad && r.bounds.x == c.bounds[0] && r.bounds.y == c.bounds[1] &&
                r.bounds.width == c.bounds[2] && r.quad.border.width > 0)
                return r.quad.border.color;
        ADD_FAILURE() << id;
        return norve_gui::Color{};
    };
    EXPECT_EQ(outline("metronome.subdivision.16ths"), style::ACCENT);
    for (const char* other : {"metronome.subdivision.None", "metronome.subdivision.8ths", "metronome.subdivision.Triplets"})
        EXPECT_NE(outline(other), style::ACCENT) << other;
}

}  // namespace

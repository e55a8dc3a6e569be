// Messages as the editor handles them: the gestures each sends to the host (checked in the
// bridge's log), the footer text rules, the preset search and the oversampling label.
#include "support/captured_log.hpp"
#include "support/editor_harness.hpp"
#include "user/interface.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using test_support::EditorHarness;
using Log = std::vector<std::string>;
namespace m = ui::message;

// The log a single parameter change must leave: begin, set and end, in that order. The value is
// text because the bridge's log is compared as strings, so it has to match the normalized number
// digit for digit.
Log gesture(uint32_t id, const char* value) {
    return {fmt::format("begin {}", id), fmt::format("set {} {}", id, value), fmt::format("end {}", id)};
}

// Joins the parts in the order given, so a test using it also fixes the order in which the
// gestures are sent.
Log concat(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each case starts from a fresh harness, and the log is compared as a whole, so an extra gesture
// fails as surely as a missing one. The values set on the tree beforehand leave no lines in it.
TEST(EditorUpdate, GesturesSentForParameterMessages) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, double>> plain;  // set on the tree first
        ui::UiMessage message;
        Log sent;
    };
    // Values are sent normalized. Oversampling has four settings, so stepping from 0 to 1 sends
    // 1/3, and stepping on from 3 wraps to 0. Choose sends index / (count - 1), 2/3 for the third
    // of four; lists of one or none have no such divisor and send 0. The power switch belongs to
    // the effect in the slot: effect 2 in slot 1 uses 1124.
    const Case cases[] = {
        {"model mode", {}, m::CabinetMode{0}, concat({gesture(4, "1"), gesture(5, "0")})},
        {"IR mode", {}, m::CabinetMode{1}, concat({gesture(4, "1"), gesture(5, "1")})},
        {"bypass leaves Use IRs alone", {}, m::CabinetMode{2}, gesture(4, "0")},
        {"oversampling from 4x to Auto", {{11, 3}}, m::Oversampling{}, gesture(11, "0")},
        {"oversampling from Auto to 1x", {{11, 0}}, m::Oversampling{}, gesture(11, "0.3333333333333333")},
        {"choose the third of four", {}, m::Choose{1000, 2, 4}, gesture(1000, "0.6666666666666666")},
        {"choose from a list of one", {}, m::Choose{1000, 0, 1}, gesture(1000, "0")},
        {"choose from an empty list", {}, m::Choose{1000, 0, 0}, gesture(1000, "0")},
        {"power of an empty slot", {{1100, 0}}, m::TogglePedal{1}, {}},
        {"power of a pedal that is on", {{1100, 2}, {1124, 1}}, m::TogglePedal{1}, gesture(1124, "0")},
        {"power of a pedal that is off", {{1100, 2}, {1124, 0}}, m::TogglePedal{1}, gesture(1124, "1")},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        for (auto [id, v] : c.plain) h.set_plain(id, v);
        h.send(c.message);
        EXPECT_EQ(h.bridge->log, c.sent) << c.name;
    }
}

// Switching the link either way copies the seven left parameters to the right and then flips the
// link. All eight begins come before the first set and all eight ends after the last, which makes
// 3 * 8 = 24 lines.
TEST(EditorUpdate, CabinetLinkIsOneGroupedGestureCopyingTheLeftPath) {
    for (bool linked : {false, true}) {
        EditorHarness h;
        h.set_plain(12, linked ? 1 : 0);
        // Seven different values, 0.1 to 0.7, so a parameter copied to the wrong place shows up.
        // They go straight into the tree, so the cache must be refreshed before the message is
        // handled and before the checks below read it.
        for (uint32_t k = 0; k < 7; ++k) h.tree->set_normalized(200 + k, 0.1 * (k + 1));
        h.cache.refresh();
        h.send(m::CabinetLink{});
        const Log& log = h.bridge->log;
        ASSERT_EQ(log.size(), 24u);
        // The link itself comes last, after the parameters it governs.
        std::vector<uint32_t> order = {300, 301, 302, 303, 304, 305, 306, 12};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(log[i], fmt::format("begin {}", order[i]));
            EXPECT_EQ(log[16 + i], fmt::format("end {}", order[i]));
        }
        auto sets = h.bridge->sets();
        for (uint32_t k = 0; k < 7; ++k) {
            EXPECT_EQ(sets[k].first, 300 + k);
            EXPECT_DOUBLE_EQ(sets[k].second, *h.cache.get(200 + k));
        }
        EXPECT_EQ(sets[7], (std::pair<uint32_t, double>{12, linked ? 0.0 : 1.0}));
    }
}

// With a host that applies at once, the first set of an exchange has already changed the tree when
// the second is sent. Both values must therefore be read before either is written, or one slot's
// setting would be lost and the other's doubled.
TEST(EditorUpdate, ReorderExchangesEverySlotParameterWithAHostThatAppliesAtOnce) {
    EditorHarness h;
    h.bridge->apply_at_once = true;
    // Slot 0 holds a Green with its own settings, slot 7 a Boost.
    h.set_plain(1000, 1);
    h.set_plain(1010, 7.5);
    h.set_plain(1014, 1);
    h.set_plain(1700, 6);
    h.set_plain(1760, 2.5);
    const auto before = [&](uint32_t id) { return *h.tree->get_normalized(id); };
    std::vector<std::pair<uint32_t, double>> slot0, slot7;
    // Slots are 100 ids apart and not every offset has a parameter, so the scan keeps those that
    // return a value. It must run before the message, since the exchange overwrites both slots.
    for (uint32_t o = 0; o < 100; ++o) {
        if (auto v = h.tree->get_normalized(1000 + o)) slot0.emplace_back(o, *v);
        if (auto v = h.tree->get_normalized(1700 + o)) slot7.emplace_back(o, *v);
    }
    (void)before;
    h.send(m::Reorder{0, 7});
    // The view follows the moved pedal: three slots are visible, so starting at 5 shows 5, 6 and
    // 7, with the destination last.
    EXPECT_EQ(h.ui().carousel_first, 5u);
    EXPECT_EQ(h.bridge->sets().size(), 2 * 31u);  // 31 exchanges, each side its own gesture
    for (auto [o, v] : slot0) EXPECT_DOUBLE_EQ(*h.tree->get_normalized(1700 + o), v) << o;
    for (auto [o, v] : slot7) EXPECT_DOUBLE_EQ(*h.tree->get_normalized(1000 + o), v) << o;
}

// Slots run from 0 to 7, and either end of a move may be out of range. UINT64_MAX covers
// arithmetic on the index: adding 1 to it wraps to 0, which would pass a range check made after
// the addition.
TEST(EditorUpdate, ReorderOutsideTheSlotsIsIgnored) {
    const m::Reorder moves[] = {{0, 8}, {8, 7}, {9, 0}, {UINT64_MAX, 1}, {2, UINT64_MAX}};
    for (const m::Reorder& move : moves) {
        EditorHarness h;
        h.bridge->apply_at_once = true;
        // A start away from 0 makes an unwanted scroll visible as well as an unwanted gesture.
        h.ui().carousel_first = 2;
        h.send(move);
        EXPECT_TRUE(h.bridge->log.empty()) << move.from << " -> " << move.to;
        EXPECT_EQ(h.ui().carousel_first, 2u) << move.from << " -> " << move.to;
    }
}

// A control that goes with its panel (or that a panel covers) never sends its Leave:
// closing or opening a panel clears the hover text it left in the footer (the pointer's new
// element sends its own Enter); an error shown before goes too, as after any action that
// went well.
TEST(EditorUpdate, ClosingAPanelClearsTheHoverTextItLeft) {
    struct Case {
        const char* name;
        std::function<void(EditorHarness&)> open;
        ui::UiMessage close;
    };
    const Case cases[] = {
        {"tuner close button", [](EditorHarness& h) { h.send(m::Tuner{true}); }, m::Tuner{false}},
        {"settings picker, then Escape", [](EditorHarness& h) { h.send(m::Settings{true}); }, m::Settings{false}},
        {"metronome Escape", [](EditorHarness& h) { h.send(m::Metronome{ui::metronome::action::Panel{true}}); },
         m::Metronome{ui::metronome::action::Escape{}}},
        {"metronome close button",
         [](EditorHarness& h) { h.send(m::Metronome{ui::metronome::action::Panel{true}}); },
         m::Metronome{ui::metronome::action::Panel{false}}},
    };
    // Each way of closing is tried twice on the same harness: first with only the hover text in
    // the footer, then with an error shown after it. Closing must clear the footer both times.
    for (const Case& c : cases) {
        EditorHarness h;
        c.open(h);
        h.send(m::Enter{"Close this panel."});
        h.send(c.close);
        EXPECT_EQ(h.ui().status_text, std::nullopt) << c.name;

        c.open(h);
        h.send(m::Enter{"Close this panel."});
        h.send(m::Help{"an error"});
        h.send(c.close);
        EXPECT_EQ(h.ui().status_text, std::nullopt) << c.name;
    }
    // Opening a panel from its header button: the button is covered, its text goes.
    EditorHarness h;
    h.send(m::Enter{"Open the tuner."});
    h.send(m::Tuner{true});
    EXPECT_EQ(h.ui().status_text, std::nullopt);
    // Without a panel opening or closing the hover text stays until its Leave.
    h.send(m::Enter{"knob help"});
    // Changing tab succeeds, and success removes an error from the footer but not a hover text, so
    // the two kinds must be told apart.
    h.send(m::Tab{ui::Tab::Pedals});
    EXPECT_EQ(h.ui().status_text, "knob help");
}

// A Leave clears the footer only if its text is the one shown. When the pointer moves between
// neighbours the new Enter may come before the old Leave, and a late Leave must not wipe the new
// text. The width help follows the same rule by id: leaving 7 keeps 6. Entering the preset
// selector clears the footer, while leaving it keeps an error.
TEST(EditorUpdate, FooterTextRules) {
    EditorHarness h;
    h.send(m::Enter{"knob help"});
    h.send(m::Leave{"other help"});
    EXPECT_EQ(h.ui().status_text, "knob help");
    h.send(m::Leave{"knob help"});
    EXPECT_EQ(h.ui().status_text, std::nullopt);
    h.send(m::Help{"an error"});
    h.send(m::PresetHover{false});
    EXPECT_EQ(h.ui().status_text, "an error");
    h.send(m::PresetHover{true});
    EXPECT_EQ(h.ui().status_text, std::nullopt);

    h.send(m::WidthHelp{6, true});
    h.send(m::WidthHelp{7, false});
    EXPECT_EQ(h.ui().width_help, 6u);
    h.send(m::WidthHelp{6, false});
    EXPECT_EQ(h.ui().width_help, std::nullopt);
}

// The errors a player met before a save went well ("Choose a preset name.", then a dialog
// that could not be shown) leave the footer with any action that succeeds; the pointer
// moving over controls leaves them there, and a failing action replaces them.
TEST(EditorUpdate, AnErrorInTheFooterGoesOnceALaterActionSucceeds) {
    const std::string shown = "The file picker could not be shown.";
    struct Case {
        const char* name;
        std::function<void(EditorHarness&)> act;
        std::optional<std::string> footer;
    };
    // An empty footer means the action succeeded and took the error with it. The cases that expect
    // the old text only move the pointer, and the last two fail and put their own text in its
    // place.
    const Case cases[] = {
        {"save as with a name", [](EditorHarness& h) { h.send(m::PresetNamed{h.home.path() / "presets/Crunch"}); },
         std::nullopt},
        {"a factory preset chosen",
         [](EditorHarness& h) { h.send(m::Preset{ui::preset_action::Select{h.ui().preset_state.entries[1].key}}); },
         std::nullopt},
        {"the next preset", [](EditorHarness& h) { h.send(m::Preset{ui::preset_action::Next{}}); }, std::nullopt},
        {"another tab", [](EditorHarness& h) { h.send(m::Tab{ui::Tab::Pedals}); }, std::nullopt},
        {"oversampling switched", [](EditorHarness& h) { h.send(m::Oversampling{}); }, std::nullopt},
        {"the preset menu opened", [](EditorHarness& h) { h.send(m::Preset{ui::preset_action::Menu{true}}); },
         std::nullopt},
        {"the pointer over a knob with a width twin", [](EditorHarness& h) { h.send(m::WidthHelp{6, true}); }, shown},
        {"the pointer over the preset selector and away",
         [](EditorHarness& h) { h.send(m::PresetHover{false}); }, shown},
        {"a link that cannot be opened",
         [](EditorHarness& h) {
             h.services->browse_fails = "Could not open https://example.invalid.";
             h.send(m::Browse{"https://example.invalid"});
         },
         "Could not open https://example.invalid."},
        {"Save on a factory preset, refused",
         [](EditorHarness& h) {
             // Choosing the preset by message would succeed and clear the error too early, so its
             // key goes into the tree directly, with a tick before Save is sent.
             h.tree->preset.set(h.ui().preset_state.entries[1].key);
             h.tick();
             h.send(m::Preset{ui::preset_action::Save{}});
         },
         "Use the new preset button to save a copy of a factory preset."},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.tick();
        // The path ends in a slash and so has no file name, which is what brings up the first
        // error. The picker problem then replaces it, so the action starts with the later of two
        // errors.
        h.send(m::PresetNamed{h.home.path() / "presets/"});
        EXPECT_EQ(h.ui().status_text, "Choose a preset name.") << c.name;
        h.send(ui::from_picker(dialogs::PickerProblem{shown}));
        EXPECT_EQ(h.ui().status_text, shown) << c.name;
        c.act(h);
        EXPECT_EQ(h.ui().status_text, c.footer) << c.name;
    }
}

// An empty optional stands for a dialog closed without a choice. That is no failure: nothing is
// sent to the host, no text appears and the left IR path stays empty.
TEST(EditorUpdate, CancelledDialogsChangeNothing) {
    EditorHarness h;
    h.send(m::PresetNamed{std::nullopt});
    h.send(m::IrPicked{ir::Side::Left, std::nullopt});
    EXPECT_TRUE(h.bridge->log.empty());
    EXPECT_EQ(h.ui().status_text, std::nullopt);
    EXPECT_EQ(h.tree->ir_left.path(), "");
}

// A failure goes to the footer and, as a warning, to the log; a help text goes to the footer only.
// The picker request is recorded even though it failed, which lets the end of the test check the
// side asked for.
TEST(EditorUpdate, OutsideFailuresBecomeTheFooterTextAndTheLog) {
    auto& log = test_support::captured_log();
    // The captured log is shared by the tests in this process, so lines left by earlier ones are
    // dropped first.
    log.take();
    EditorHarness h;
    h.services->pick_fails = "The file picker could not start. Try again.";
    h.send(m::BrowseIr{ir::Side::Right});
    EXPECT_EQ(h.ui().status_text, "The file picker could not start. Try again.");
    h.services->browse_fails = "Could not open https://example.invalid.";
    h.send(m::Browse{"https://example.invalid"});
    EXPECT_EQ(h.ui().status_text, "Could not open https://example.invalid.");
    h.send(m::Help{"A help text is no failure."});
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "WARN quorva_amp_pro::editor: The file picker could not start. Try again.",
                              "WARN quorva_amp_pro::editor: Could not open https://example.invalid.",
                          }));
    ASSERT_EQ(h.services->picks.size(), 1u);
    EXPECT_EQ(std::get<dialogs::ChooseIr>(h.services->picks[0]).side, ir::Side::Right);
}

// Opening the settings drops the width help, and changing tab closes the settings again. The
// interface size is read back from the maker folder as well, so it must be saved as soon as the
// message is handled.
TEST(EditorUpdate, PanelsAndSizes) {
    EditorHarness h;
    h.send(m::WidthHelp{6, true});
    h.send(m::Settings{true});
    EXPECT_TRUE(h.ui().settings_open);
    EXPECT_EQ(h.ui().width_help, std::nullopt);
    h.send(m::CopyDiagnostics{});
    EXPECT_TRUE(h.ui().copied);
    ASSERT_EQ(h.services->clipboard.size(), 1u);
    EXPECT_NE(h.services->clipboard[0].find("Quorva Amp Pro 2.0.0"), std::string::npos);
    h.send(m::Tab{ui::Tab::Cabinet});
    EXPECT_FALSE(h.ui().settings_open);
    EXPECT_EQ(h.ui().tab, ui::Tab::Cabinet);

    h.send(m::InterfaceSize{125});
    EXPECT_EQ(h.ui().interface_size(), 125);
    EXPECT_EQ(interface::load(h.home.path() / "maker"), 125);
    h.send(m::Displays{});
    EXPECT_FALSE(h.ui().displays_shown);
}

TEST(EditorUpdate, StepFindsTheNeighbourWithoutWrapping) {
    // Only user entries get a path, built from the name.
    auto entry = [](std::string key, presets::EntryKind kind, std::string name = "") {
        presets::Entry e;
        e.key = std::move(key);
        e.kind = kind;
        e.name = std::move(name);
        if (kind == presets::EntryKind::User) e.path = "/p/" + e.name;
        return e;
    };
    using K = presets::EntryKind;
    const std::vector<presets::Entry> list = {entry("init", K::Initial), entry("factory:a", K::Factory),
                                              entry("user:b", K::User, "b"), entry("user:d", K::User, "d")};
    struct Case {
        const char* name;
        presets::Entry current;
        bool forward;
        std::optional<size_t> index;
    };
    // An entry no longer in the list still has a place to step from. The lost user preset c falls
    // between b at 2 and d at 3, so forward gives 3 and back gives 2; z falls after them all. A
    // lost factory preset steps as if it stood at index 0: forward gives 1 and back gives nothing.
    const Case cases[] = {
        {"next of init", list[0], true, 1},
        {"previous of init", list[0], false, std::nullopt},
        {"next of the last", list[3], true, std::nullopt},
        {"previous of the last", list[3], false, 2},
        {"missing factory preset forward", entry("factory:gone", K::Factory), true, 1},
        {"missing factory preset backward", entry("factory:gone", K::Factory), false, std::nullopt},
        {"removed user preset between two", entry("user:c", K::User, "c"), true, 3},
        {"removed user preset between two, back", entry("user:c", K::User, "c"), false, 2},
        {"removed user preset after all", entry("user:z", K::User, "z"), true, std::nullopt},
        {"removed user preset after all, back", entry("user:z", K::User, "z"), false, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::step(list, c.current, c.forward), c.index) << c.name;
}

TEST(EditorUpdate, OversamplingLabels) {
    struct Case {
        bool forced;
        std::optional<uint32_t> running;
        const char* text;
    };
    // The running value is an exponent: 0, 1 and 2 show as 1×, 2× and 4×. A forced setting drops
    // the word Auto, and with no running value known Auto stands alone.
    const Case cases[] = {{false, std::nullopt, "Auto"}, {true, 1, "2×"}, {false, 2, "Auto 4×"}, {false, 0, "Auto 1×"}};
    for (const Case& c : cases) EXPECT_EQ(ui::oversampling_label(c.forced, c.running), c.text);
}

}  // namespace

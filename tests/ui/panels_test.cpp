// The metronome panel's actions on the shared metronome cells and the tuner panel's
// session, preferences and trace.
#include "support/editor_harness.hpp"

#include "metronome/settings.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::EditorHarness;
namespace m = ui::message;
namespace act = ui::metronome::action;

// Wraps a panel action in the editor's message and sends it, so the tests take the same route as
// the buttons.
void metronome(EditorHarness& h, ui::metronome::MetronomeAction a) { h.send(m::Metronome{std::move(a)}); }

// Follows the typing of a tempo from start to commit. The typing flag in the shared cells is set
// while the field is open, and the commit clears both the flag and the draft.
TEST(MetronomePanel, TypedTempo) {
    struct Case {
        std::string typed;
        uint32_t tempo;
    };
    // The limits apply at the commit: 12 and 0 become 30. An empty field keeps the 120 that was
    // there before. Letters are dropped and three digits are kept, so 1a2b34 gives 123.
    const Case cases[] = {{"250", 250}, {"12", 30}, {"0", 30}, {"", 120}, {"1a2b34", 123}};
    for (const Case& c : cases) {
        // Each case needs a new harness, since the empty text only gives 120 while the tempo still
        // has its starting value.
        EditorHarness h;
        metronome(h, act::EditTempo{});
        EXPECT_TRUE(h.tree->metronome->typing.load());
        metronome(h, act::TempoDraft{c.typed});
        metronome(h, act::CommitTempo{});
        EXPECT_EQ(h.tree->metronome->tempo.load(), c.tempo) << c.typed;
        EXPECT_FALSE(h.tree->metronome->typing.load());
        EXPECT_EQ(h.ui().tempo_draft, std::nullopt);
    }
}

// A draft counts only after EditTempo. While a tempo is being typed, Escape ends the typing and
// nothing more, so closing the panel takes a second one.
TEST(MetronomePanel, DraftWithoutEditingIsIgnoredAndEscapeTwiceCloses) {
    EditorHarness h;
    metronome(h, act::TempoDraft{"200"});
    EXPECT_EQ(h.ui().tempo_draft, std::nullopt);
    metronome(h, act::Panel{true});
    metronome(h, act::EditTempo{});
    metronome(h, act::TempoDraft{"200"});
    metronome(h, act::Escape{});
    EXPECT_TRUE(h.ui().metronome_panel_open);
    // Still 120 and not 200: Escape drops the draft instead of committing it.
    EXPECT_EQ(h.tree->metronome->tempo.load(), 120u);
    metronome(h, act::Escape{});
    EXPECT_FALSE(h.ui().metronome_panel_open);
}

TEST(MetronomePanel, StepsClampAndScrollCarriesItsRemainder) {
    EditorHarness h;
    ::metronome::Metronome& mt = *h.tree->metronome;
    // Each cell starts at the limit that the next step would cross: 300 and 0 at the top, 1 beat
    // at the bottom.
    mt.tempo = 300;
    mt.beats = 1;
    mt.volume_db = 0;
    metronome(h, act::Tempo{1});
    metronome(h, act::Beats{-1});
    metronome(h, act::Volume{1});
    EXPECT_EQ(mt.tempo.load(), 300u);
    EXPECT_EQ(mt.beats.load(), 1u);
    EXPECT_EQ(mt.volume_db.load(), 0);

    mt.tempo = 100;
    using U = norve_gui::ScrollDelta::Unit;
    struct Step {
        norve_gui::ScrollDelta delta;
        uint32_t tempo;
        float remainder;
    };
    // Twelve pixels make one step and the rest is carried over: 5, 10, then 15 gives one step and
    // leaves 3. Lines round away from zero, so 0.2 is one step and -1.5 is two, and they leave the
    // remainder alone. Last, 3 - 20 = -17 gives one step down and leaves -5.
    const Step steps[] = {{{U::Pixels, 0, 5}, 100, 5},   {{U::Pixels, 0, 5}, 100, 10}, {{U::Pixels, 0, 5}, 101, 3},
                          {{U::Lines, 0, 0.2f}, 102, 3}, {{U::Lines, 0, -1.5f}, 100, 3}, {{U::Pixels, 0, -20}, 99, -5}};
    // The steps build on each other through the tempo and the remainder, so their order matters.
    for (const Step& s : steps) {
        metronome(h, act::Scroll{s.delta});
        EXPECT_EQ(mt.tempo.load(), s.tempo) << s.delta.y;
        EXPECT_FLOAT_EQ(h.ui().scroll_remainder, s.remainder) << s.delta.y;
    }
}

TEST(MetronomePanel, StartStopAndATypedTempoCommittedFirst) {
    EditorHarness h;
    ::metronome::Metronome& mt = *h.tree->metronome;
    metronome(h, act::EditTempo{});
    metronome(h, act::TempoDraft{"90"});
    // Starting while a tempo is being typed must commit the draft, or the metronome would start at
    // the old tempo.
    metronome(h, act::StartStop{});
    EXPECT_EQ(mt.tempo.load(), 90u);
    EXPECT_TRUE(mt.running.load());
    EXPECT_EQ(mt.start_generation.load(), 1u);
    metronome(h, act::StartStop{});
    EXPECT_FALSE(mt.running.load());
    // The generation counts starts only, so stopping leaves it at 1.
    EXPECT_EQ(mt.start_generation.load(), 1u);
}

// The same change of tempo is made with and without the standalone flag, and the settings file may
// exist only with it. The file then holds 120 + 5 = 125.
TEST(MetronomePanel, SavesOnlyInTheStandaloneApplication) {
    for (bool standalone : {false, true}) {
        EditorHarness h;
        h.ui().standalone = standalone;
        metronome(h, act::Tempo{5});
        std::optional<std::filesystem::path> file = ::metronome::settings_path(h.home.path());
        // Stops the test if there is no path, as the next lines dereference it.
        ASSERT_TRUE(file);
        EXPECT_EQ(std::filesystem::exists(*file), standalone);
        if (standalone) {
            EXPECT_EQ(::metronome::Settings::load(*file).tempo, 125u);
        }
    }
}

// Opening twice counts as one session and closing twice does not bring the count below 0.
// Destroying the editor must also end its session, or the tap would stay open without a panel.
TEST(TunerPanel, OneSessionPerOpenPanel) {
    EditorHarness h;
    // The tap belongs to the tree and not to the editor, so this reference is still good after the
    // editor is gone.
    tuner::Tap& tap = *h.tree->tap;
    h.send(m::Tuner{true});
    h.send(m::Tuner{true});
    EXPECT_EQ(tap.open_count.load(), 1u);
    h.send(m::Tuner{false});
    h.send(m::Tuner{false});
    EXPECT_EQ(tap.open_count.load(), 0u);
    h.send(m::Tuner{true});
    h.editor.reset();  // the window closes with the panel open
    EXPECT_EQ(tap.open_count.load(), 0u);
}

TEST(TunerPanel, PreferencesAreReadAtOpeningAndSavedOnChange) {
    EditorHarness h;
    // Written before the panel opens, because opening is when the file is read. The 460 lies above
    // the range and is brought down to 455.
    test_support::write_text(h.home.path() / "maker" / std::string(tuner::PREFERENCES_FILE),
                             R"({"reference": 460, "mute": true})");
    h.send(m::Tuner{true});
    EXPECT_EQ(h.ui().tuner_reference, 455.0f);
    EXPECT_TRUE(h.tree->tap->mute.load());
    h.send(m::TunerReference{1});
    EXPECT_EQ(h.ui().tuner_reference, 455.0f);
    // Counts from the limited value: 455 - 3 = 452. The step up before it changed nothing.
    h.send(m::TunerReference{-3});
    h.send(m::TunerMute{});
    EXPECT_EQ(h.ui().tuner_reference, 452.0f);
    EXPECT_FALSE(h.tree->tap->mute.load());
    // Read back from the file, so both changes were saved without closing the panel.
    EXPECT_EQ(tuner::Preferences::load(h.home.path() / "maker"), (tuner::Preferences{452.0f, false}));
}

// trace_since turns the time of each point into its age. At 5.1 the point from 1.0 is 4.1 old and
// kept, while the one from 0.9 is 4.2 old and dropped. The points stay in order, oldest first.
TEST(TunerPanel, TraceKeepsPointsUpToTheBoundary) {
    const std::vector<tuner::TracePoint> trace = {{0.9, 60, 0}, {1.0, 61, 0}, {3.0, 62, 0}};
    auto kept = ui::trace_since(trace, 5.1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].second.note, 61);
    EXPECT_DOUBLE_EQ(kept[0].first, 5.1 - 1.0);
}

}  // namespace

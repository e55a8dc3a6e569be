// The editor object's life and the frame driver's questions: what a new editor starts
// with, what a tick copies, when a full frame or a displays-only frame is due, and the
// displays-only drawing numbers.
#include "support/editor_harness.hpp"
#include "user/interface.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::EditorHarness;

// The harness's editor exists before any size is saved and so reports 100. The saved 150 is
// checked on a second editor, built on the same tree and services after the save.
TEST(EditorState, NewEditorStartsOnAmpWithArtworkAndTheSavedSize) {
    EditorHarness h;
    const ui::ProUi& e = h.ui();
    EXPECT_EQ(e.tab, ui::Tab::Amp);
    EXPECT_TRUE(e.displays_shown);
    EXPECT_TRUE(e.artwork);
    EXPECT_EQ(e.interface_size(), 100);
    EXPECT_FALSE(e.settings_open || e.preset_menu_open || e.metronome_panel_open || e.tuner_session);
    // The entry with the key init leads the list before the first tick, although nothing has to be
    // selected yet.
    EXPECT_EQ(e.preset_state.entries.front().key, "init");

    // A saved size is the next editor's size.
    ASSERT_EQ(interface::save(h.home.path() / "maker", 150), std::nullopt);
    EXPECT_EQ(ui::ProUi(h.tree, h.ui().services).interface_size(), 150);
}

// With false the harness makes an editor without artwork. It asks for no frame even though no tick
// has run, until a notice appears in the services.
TEST(EditorState, DefaultStateAnswersOnlyTransitionAndNotice) {
    EditorHarness h(false);
    EXPECT_FALSE(h.ui().artwork);
    EXPECT_FALSE(h.ui().needs_redraw());
    h.services->notice = release_notice::Notice{"2.1.0", "https://example.invalid/"};
    EXPECT_TRUE(h.ui().needs_redraw());
}

// A tick brings the editor's copies level with the tree, and needs_redraw is true while they
// differ. The first tick therefore selects init and ends the need for a frame.
TEST(EditorState, TickSelectsInitAndStopsAskingForFrames) {
    EditorHarness h;
    h.tick();
    ASSERT_TRUE(h.ui().preset_state.selected);
    EXPECT_EQ(h.ui().preset_state.selected->key, "init");
    EXPECT_FALSE(h.ui().needs_redraw());
    // A host state load moves the preset key: one frame, then quiet again.
    h.tree->preset.set(h.ui().preset_state.entries[1].key);
    EXPECT_TRUE(h.ui().needs_redraw());
    h.tick();
    EXPECT_EQ(h.ui().preset_state.selected->key, h.ui().preset_state.entries[1].key);
    EXPECT_FALSE(h.ui().needs_redraw());
    // Neither selecting init nor following the key set in the tree may reach the bridge, so its
    // log has no entries after both ticks.
    EXPECT_TRUE(h.bridge->log.empty());
}

TEST(EditorState, OversamplingAndMonoChangesAskForOneFrame) {
    EditorHarness h;
    h.tick();
    EXPECT_EQ(h.ui().running_oversampling, std::nullopt);  // all bits: engine not running
    // The stored 1 differs from the empty copy taken by the last tick, so a frame is due until the
    // next tick copies it. The mono flag below follows the same course.
    h.tree->telemetry->oversampling.store(1);
    EXPECT_TRUE(h.ui().needs_redraw());
    h.tick();
    EXPECT_EQ(h.ui().running_oversampling, 1u);
    EXPECT_FALSE(h.ui().needs_redraw());
    h.tree->telemetry->mono.store(true);
    EXPECT_TRUE(h.ui().needs_redraw());
    h.tick();
    EXPECT_FALSE(h.ui().needs_redraw());
}

TEST(EditorState, HiddenDisplaysKeepAZeroCopyAndOnlyTheTunerCounts) {
    EditorHarness h;
    telemetry::Telemetry& t = *h.tree->telemetry;
    // Meters and points are written between open_window and close_window. The window is closed
    // here, so complete data is waiting and the zero copy below is due to the hidden displays
    // alone.
    t.open_window();
    t.write_meters({0.5f, 0.5f, 0.5f, 0.5f});
    t.write_point({0.1f, 0.2f, 0.3f, 0.4f});
    t.close_window();
    // The message carries no value and flips the state: a new editor shows its displays, so one
    // message hides them.
    h.send(ui::message::Displays{});
    h.tick();
    EXPECT_EQ(h.ui().telemetry_copy.meters, (std::array<float, 4>{}));
    EXPECT_TRUE(h.ui().telemetry_copy.points.back().is_zero());
    EXPECT_FALSE(h.ui().displays_changed());

    h.send(ui::message::Tuner{true});
    // Four silent samples are enough. What counts is that the tap was written to, not that the
    // signal differs from zero.
    const float samples[4] = {0, 0, 0, 0};
    h.tree->tap->write(48000, samples, 4);
    EXPECT_TRUE(h.ui().displays_changed());
}

TEST(EditorState, ShownDisplaysCopyAndNoticeNewData) {
    EditorHarness h;
    telemetry::Telemetry& t = *h.tree->telemetry;
    h.tick();
    // The tick has just copied the telemetry, so nothing is new until another window is written.
    EXPECT_FALSE(h.ui().displays_changed());
    t.open_window();
    t.write_meters({1, 0, 0, 0});
    t.close_window();
    EXPECT_TRUE(h.ui().displays_changed());
    // refresh_displays takes the new data without a full tick and settles displays_changed by
    // itself.
    h.ui().refresh_displays();
    EXPECT_EQ(h.ui().telemetry_copy.meters[0], 1.0f);
    EXPECT_FALSE(h.ui().displays_changed());
}

TEST(EditorState, FailedSnapshotKeepsTheLastCopy) {
    EditorHarness h;
    telemetry::Telemetry& t = *h.tree->telemetry;
    t.open_window();
    t.write_meters({0.25f, 0, 0, 0});
    t.close_window();
    h.tick();
    // While the window is open no whole snapshot can be taken. The tick must then keep 0.25 from
    // the last closed window and neither show the half-written 0.75 nor fall back to zero.
    t.open_window();  // the audio thread never finishes this write
    t.write_meters({0.75f, 0, 0, 0});
    h.tick();
    EXPECT_EQ(h.ui().telemetry_copy.meters[0], 0.25f);
    t.close_window();
}

TEST(EditorState, SettingsPanelClosesTheMenuAndWidthHelpAtTheTick) {
    EditorHarness h;
    // A pending request becomes an open panel only at the tick, which also clears the request, the
    // preset menu and the width help in the same step.
    h.ui().settings_pending = true;
    h.ui().preset_menu_open = true;
    h.ui().width_help = 6;
    h.tick();
    EXPECT_TRUE(h.ui().settings_open);
    EXPECT_FALSE(h.ui().settings_pending || h.ui().preset_menu_open || h.ui().width_help);
    h.send(ui::message::Settings{false});
    h.tick();
    EXPECT_FALSE(h.ui().settings_open);
}

TEST(EditorState, DisplayNumbers) {
    struct Case {
        float peak;
        uint32_t channel;
        float level;
    };
    // Channels differ in scale: a peak of 1.0 reads about 0.771 on channel 0 but fills channel 2.
    // Peaks of 0.001 and below read 0, and 2.0 on channel 3 stops at 1.0 instead of running past
    // the end.
    const Case cases[] = {{1.0f, 0, 0.77142859f}, {0.001f, 1, 0}, {0.0005f, 0, 0}, {1.0f, 2, 1.0f}, {2.0f, 3, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(ui::meter_level(c.peak, c.channel), c.level, 1e-6) << c.peak;

    std::array<telemetry::ScopePoint, telemetry::SCOPE_POINTS> points{};
    // One point holds two pairs that become the first column. With a height of 100 the axis lies
    // at 50 and full scale spans 44, so 1 maps to 50 - 44 = 6 and -1 to 50 + 44 = 94. The 2 is
    // clamped to 1 and also gives 6, and 0 stays on the axis at 50.
    points[0] = {1.0f, -1.0f, 2.0f, 0.0f};
    scope::Uniform u = ui::scope_uniform(230, 100, 30, points);
    EXPECT_FLOAT_EQ(u.frame.z, 1.0f);
    EXPECT_FLOAT_EQ(u.frame.w, -27.5f);  // (30 - 57.5) x 230 / 230
    EXPECT_FLOAT_EQ(u.axis.x, 50);
    EXPECT_FLOAT_EQ(u.axis.y, 44);
    EXPECT_FLOAT_EQ(u.columns[0].x, 6);
    EXPECT_FLOAT_EQ(u.columns[0].y, 94);
    EXPECT_FLOAT_EQ(u.columns[0].z, 6);  // clamped to 1
    EXPECT_FLOAT_EQ(u.columns[0].w, 50);
}

}  // namespace

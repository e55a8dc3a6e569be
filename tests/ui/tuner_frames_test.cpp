// An open tuner panel follows the guitar through the frame driver alone: samples written to
// the tap between display ticks (as the audio thread writes them) reach the panel's reading
// with no input event, and ticks with nothing new draw nothing.
#include "support/editor_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "norve/editor/frame_driver.hpp"
#include "norve/gui/painter.hpp"

namespace {

using norve_editor::Drawn;
using test_support::EditorHarness;

// Keeps every full frame, as a window would; counts what it was asked to draw.
struct CountingSurface final : norve_editor::FrameSurface<ui::UiMessage> {
    int full = 0, over_kept = 0;
    void resize(norve_editor::PhysicalSize) override {}
    void draw_full(norve_gui::Element<ui::Message>) override { ++full; }
    bool kept_frame() const override { return full > 0; }
    void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) override {
        norve_gui::NullPainter painter;
        paint(painter);
        ++over_kept;
    }
};

// One display tick's worth (1/60 s) of a sine at 48 kHz, continuing from `phase`.
void play_tick(tuner::Tap& tap, double hz, double& phase) {
    std::vector<float> block(800);
    for (float& x : block) {
        x = static_cast<float>(0.5 * std::sin(phase));
        phase += 2 * std::numbers::pi * hz / 48000.0;
    }
    tap.write(48000, block.data(), block.size());
}

struct Rig {
    EditorHarness h;
    CountingSurface surface;
    norve_editor::FrameDriver<ui::UiMessage> driver{h.ui(), h.cache, h.context, surface, {864, 476}, 1.0f};
    Rig() {
        driver.queue(ui::Message(ui::UiMessage(ui::message::Tuner{true})));
        driver.tick({});
    }
};

TEST(TunerFrames, AToneAtTheInputReachesThePanelWithoutInputEvents) {
    Rig r;
    ASSERT_TRUE(r.h.ui().tuner_session.has_value());
    const int opened = r.surface.full;
    double phase = 0;
    bool read = false;
    for (int tick = 0; tick < 180 && !read; ++tick) {  // three seconds of ticks
        play_tick(*r.h.tree->tap, 110.0, phase);
        r.driver.tick({});
        const tuner::Reading& shown = r.h.ui().tuner_session->shown().reading;
        read = shown.state == tuner::ReadingState::Live && shown.note == 45;  // A2
    }
    EXPECT_TRUE(read) << "the panel never read A2 from a steady 110 Hz tone";
    EXPECT_GT(r.surface.full, opened) << "the new reading was never drawn";
    // What was drawn last is what the session shows now.
    EXPECT_EQ(r.h.ui().tuner_drawn, r.h.ui().tuner_face());
}

TEST(TunerFrames, NothingNewDrawsNothing) {
    Rig r;
    const int full = r.surface.full, over = r.surface.over_kept;
    for (int tick = 0; tick < 10; ++tick) EXPECT_EQ(r.driver.tick({}), Drawn::Nothing);
    EXPECT_EQ(r.surface.full, full);
    EXPECT_EQ(r.surface.over_kept, over);
    // Silence read by an open panel with an empty trace changes nothing it shows: no full frame.
    const std::vector<float> quiet(800, 0.0f);
    for (int tick = 0; tick < 10; ++tick) {
        r.h.tree->tap->write(48000, quiet.data(), quiet.size());
        EXPECT_NE(r.driver.tick({}), Drawn::Full) << tick;
    }
    EXPECT_EQ(r.surface.full, full);
}

}  // namespace

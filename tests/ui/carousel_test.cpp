// Carousel moves: their durations, an interrupted move continuing from where it was drawn,
// the slot switch at half time, and the frozen clock deciding when a move ends.
#include "support/editor_harness.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::EditorHarness;
namespace m = ui::message;

TEST(Carousel, DurationsGrowWithDistanceUpToALimit) {
    struct Case {
        size_t to;
        double seconds;
    };
    const Case cases[] = {{1, 0.22}, {2, 0.2804}, {3, 0.32}, {5, 0.32}};
    for (const Case& c : cases) {
        EditorHarness h;
        h.send(m::Window{c.to});
        ASSERT_TRUE(h.ui().transition);
        EXPECT_NEAR(h.ui().transition->duration.count() / 1e9, c.seconds, 5e-5) << c.to;
    }
}

TEST(Carousel, WindowBeyondTheLastStopsAtFive) {
    EditorHarness h;
    h.send(m::Window{7});
    EXPECT_EQ(h.ui().carousel_first, 5u);
    EXPECT_EQ(h.ui().transition->to, 5u);
}

TEST(Carousel, TheSameWindowWithoutAMoveDoesNothing) {
    EditorHarness h;
    size_t measured = h.ui().measured_layouts();
    h.send(m::Window{0});
    EXPECT_FALSE(h.ui().transition);
    EXPECT_EQ(h.ui().measured_layouts(), measured);
}

TEST(Carousel, InterruptedMoveStartsFromTheDrawnPosition) {
    EditorHarness h;
    h.send(m::Window{3});
    const double half = h.ui().transition->duration.count() / 2e9;
    h.advance(half);
    h.send(m::Window{0});
    EXPECT_NEAR(h.ui().transition->from, 2.625f, 1e-4);
    // Going back the distance is 2.625 slots, not 3.
    EXPECT_NEAR(h.ui().transition->duration.count() / 1e9, std::min(0.22 * std::pow(2.625, 0.35), 0.32), 1e-6);
}

TEST(Carousel, SlotsSwitchAtHalfTimeAndContentsFadeThrough) {
    EditorHarness h;
    h.send(m::Window{3});
    const double length = h.ui().transition->duration.count() / 1e9;
    h.advance(length * 0.499);
    EXPECT_EQ(h.ui().shown_slot(0), 0u);
    h.advance(length * 0.002);
    EXPECT_EQ(h.ui().shown_slot(0), 3u);
    EXPECT_EQ(h.ui().shown_slot(2), 5u);
}

TEST(Carousel, AFrozenClockThatStandsStillNeverEndsAMove) {
    EditorHarness h;
    h.send(m::Window{2});
    for (int i = 0; i < 3; ++i) {
        h.tick();
        EXPECT_TRUE(h.ui().transition);
        EXPECT_TRUE(h.ui().needs_redraw());
    }
    h.advance(0.2805);  // the move of two slots lasts 0.280403 s
    h.tick();
    EXPECT_FALSE(h.ui().transition);
}

TEST(Carousel, PedalKnobsBlendFromTheirSnapshot) {
    EditorHarness h;
    h.set_plain(1300, 1);     // slot 3 holds a Green
    h.set_plain(1314, 1);     // switched on
    h.tree->set_normalized(1310, 1.0);
    h.cache.refresh();
    h.send(m::Window{3});
    // At the start the face is what position 0 showed before: slot 0, empty, so model 1's
    // first knob, faded.
    const ui::Transition::Knob old = h.ui().transition->knobs[0][0];
    EXPECT_FLOAT_EQ(old.value, static_cast<float>(*h.cache.get(1010)));
    EXPECT_FLOAT_EQ(old.live, 0.0f);
    EXPECT_FLOAT_EQ(h.ui().knob_face(h.cache, 1310, false).value, old.value);
    h.advance(h.ui().transition->duration.count() / 2e9);
    EXPECT_NEAR(h.ui().knob_face(h.cache, 1310, false).value, old.value + 0.875f * (1.0f - old.value), 1e-4);
    EXPECT_NEAR(h.ui().knob_face(h.cache, 1310, false).glow, 0.875f, 1e-4);
    EXPECT_NEAR(h.ui().power_glow(h.cache, 0).glow, 0.875f, 1e-4);
}

}  // namespace

// The synthetic pointer: paths and their timing, click ripples, the dot, and drawing discs.
#include "walkthrough/pointer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using walkthrough::ClickMark;
using walkthrough::Disc;
using walkthrough::Point;
using walkthrough::PointerPath;

TEST(PointerPath, EndsArriveAndTheMiddleBulgesOffTheWristDiagonal) {
    struct Case {
        const char* what;
        PointerPath path;
        double t;
        Point expected;
        float tolerance;
    };
    // Halfway in time the ease-out has covered 1 - 3.5 / 32 of the way.
    const float e = 1.0f - 3.5f / 32.0f;
    // 4e(1 - e) is 0 at both ends and 1 in the middle of the path. The peak is 5% of the 100 pixel
    // distance, times 0.33, the sideways part of the wrist diagonal's direction (33, 94.4). With e
    // = 0.890625 the bulge is about 0.643 pixels.
    const float down_bulge = (1 - e) * e * 4 * (0.05f * 100 * 0.33f);
    // A tolerance of 0 demands the exact point, so the pointer must land on its target without
    // rounding error. The first row's ends lie 0.0005 apart and count as one point, which yields
    // the end even before the end time.
    const Case cases[] = {
        {"coincident ends give the end", {{5, 5}, {5.0005f, 5}, 0, 1}, 0.2, {5.0005f, 5}, 0},
        {"before the start", {{0, 0}, {100, 0}, 1, 2}, 0.5, {0, 0}, 0},
        {"at the end time", {{0, 0}, {100, 40}, 1, 2}, 2, {100, 40}, 0},
        {"after the end time", {{0, 0}, {100, 40}, 1, 2}, 7, {100, 40}, 0},
        {"straight down bulges sideways", {{0, 0}, {0, 100}, 0, 1}, 0.5, {-down_bulge, 100 * e}, 1e-4f},
        {"the wrist diagonal does not bulge", {{0, 0}, {33, 94.4f}, 0, 1}, 0.5, {33 * e, 94.4f * e}, 1e-3f},
    };
    for (const auto& c : cases) {
        const Point p = c.path.position(c.t);
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, c.tolerance) << c.what;
    }
    // Guards the table itself: the bulge is far larger than the 1e-4 tolerance, so a straight path
    // could not pass the downward row.
    EXPECT_GT(down_bulge, 0.6f);
}

TEST(PointerPath, MoveTimesFollowDistanceAndTargetSize) {
    struct Case {
        double distance, size, seconds;
    };
    // The time grows with the logarithm of distance over size and is held between 0.3 and 0.9 s. A
    // distance of 2 would give about 0.215 and is raised to 0.3; 1000 would give about 0.904 and
    // is cut to 0.9.
    const Case cases[] = {
        {400, 24, 0.2 + 0.13 * std::log2(400.0 / 24 + 1)},  // about 0.74 s
        {2, 24, 0.3},                                       // the shortest move
        {975, 24, 0.2 + 0.13 * std::log2(975.0 / 24 + 1)},
        {1000, 24, 0.9},                                    // the longest
        {100, 2, 0.2 + 0.13 * std::log2(100.0 / 8 + 1)},    // tiny targets count as 8 pixels
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(walkthrough::approach_duration(c.distance, c.size), c.seconds) << c.distance;
    // A number worked out apart from the formula, so a slip shared by the table and the code would
    // still show.
    EXPECT_NEAR(walkthrough::approach_duration(400, 24), 0.7386, 1e-4);
    // 975 pixels gives about 0.8993, just under the cap, so the cap must not set in early.
    EXPECT_LT(walkthrough::approach_duration(975, 24), 0.9);
}

TEST(PointerPath, ApproachStartsInTimeOrNotAtAll) {
    const Point from{0, 0}, far{400, 0};
    // About 0.739 s, so a move that arrives at 2 should leave at about 1.261.
    const double duration = walkthrough::approach_duration(400, 24);
    struct Case {
        const char* what;
        Point target;
        double now, arrive;
        std::optional<PointerPath> expected;
    };
    // At 1.5 the ideal start has passed, and the move is squeezed into the remaining 0.5 s. At
    // 1.96 only 0.04 s is left and there is no path. The last target is about 0.71 pixels away.
    const Case cases[] = {
        {"in good time", far, 0, 2, PointerPath{from, far, 2 - duration, 2}},
        {"late: starts now", far, 1.5, 2, PointerPath{from, far, 1.5, 2}},
        {"too late to move", far, 1.96, 2, std::nullopt},
        {"under a pixel away", {0.5f, 0.5f}, 0, 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(walkthrough::approach_path(from, c.target, 24, c.now, c.arrive), c.expected) << c.what;
}

TEST(ClickRipple, GrowsToTwentyEightAndFadesWithinHalfASecond) {
    const ClickMark mark{{10, 20}, 3.0};
    struct Case {
        double now;
        std::optional<float> radius, alpha;
    };
    // Halfway through, the radius is 7 + 21 x 0.875 = 25.375, so the growth is fast at first,
    // while the alpha has lost only a quarter of its 0.4. The ripple is gone at exactly 0.5 s, not
    // just after it.
    const Case cases[] = {{3.0, 7.0f, 0.4f}, {3.25, 25.375f, 0.3f}, {3.4999, 28.0f, 0.0f}, {3.5, {}, {}}, {4.0, {}, {}}};
    for (const auto& c : cases) {
        const auto disc = walkthrough::ripple(mark, c.now);
        // Fatal on a mismatch, because the checks below dereference the expected radius and alpha.
        ASSERT_EQ(disc.has_value(), c.radius.has_value()) << c.now;
        if (!disc) continue;
        EXPECT_NEAR(disc->radius, *c.radius, 1e-3) << c.now;
        EXPECT_NEAR(disc->fill.a, *c.alpha, 1e-3) << c.now;
        EXPECT_EQ(disc->centre, mark.at);
    }
}

TEST(PointerDot, TurnsOrangeAndShrinksWhilePressed) {
    const ClickMark mark{{0, 0}, 1.0};
    // Both a known click and a held button are needed for a press. With both, 0.04 s after the
    // click is half pressed, and the amount stays at 1 afterwards.
    EXPECT_EQ(walkthrough::press_amount(std::nullopt, true, 2.0), 0.0f);
    EXPECT_EQ(walkthrough::press_amount(mark, false, 2.0), 0.0f);
    EXPECT_FLOAT_EQ(walkthrough::press_amount(mark, true, 1.04), 0.5f);
    EXPECT_EQ(walkthrough::press_amount(mark, true, 1.5), 1.0f);

    for (float press : {0.0f, 1.0f}) {
        // The order matters to callers that paint the list from first to last: the dot is last and
        // so ends up on top.
        const auto discs = walkthrough::pointer_discs({50, 60}, press);
        ASSERT_EQ(discs.size(), 4u);
        // A full press shrinks the dot from 7 to 5.95.
        const float radius = 7.0f * (1.0f - 0.15f * press);
        EXPECT_EQ(discs[0].centre, (Point{50, 60.9f}));
        EXPECT_FLOAT_EQ(discs[0].radius, radius + 2.9f);
        EXPECT_FLOAT_EQ(discs[2].fill.a, 0.3f);
        const Disc& dot = discs[3];
        EXPECT_EQ(dot.centre, (Point{50, 60}));
        EXPECT_FLOAT_EQ(dot.radius, radius);
        EXPECT_FLOAT_EQ(dot.border_width, 1.5f);
        const walkthrough::Rgba pale{0.83f, 0.86f, 0.87f, 1}, orange{0.96f, 0.45f, 0.2f, 1};
        // Comparing a float with 0 is fine here, as the loop uses the exact values 0 and 1.
        const auto& want = press == 0 ? pale : orange;
        EXPECT_NEAR(dot.fill.r, want.r, 1e-6);
        EXPECT_NEAR(dot.fill.g, want.g, 1e-6);
        EXPECT_NEAR(dot.fill.b, want.b, 1e-6);
    }
}

TEST(PaintDiscs, BlendsInsideTheDiscOnlyAndStaysInTheFrame) {
    const walkthrough::FrameSize size{20, 10};
    std::vector<uint8_t> frame(size.bytes(), 0);
    // Every fourth byte is alpha, so the frame starts as opaque black.
    for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
    // Centres and radii are in unscaled units. At scale 2 the white disc sits at (10, 5) with
    // radius 3 and the red one at (16, 5) with radius 2, so they do not overlap. The green one is
    // centred at (-2, 12), outside the frame, with radius 6.
    const Disc discs[] = {
        {{5, 2.5f}, 1.5f, {1, 1, 1, 1}, 0, {}},      // opaque white, drawn at scale 2
        {{8, 2.5f}, 1.0f, {1, 0, 0, 0.5f}, 0, {}},   // half-transparent red
        {{-1, 6}, 3.0f, {0, 1, 0, 1}, 0, {}},        // mostly outside the frame
    };
    walkthrough::paint_discs(frame, size, 2.0f, discs);
    auto pixel = [&](int x, int y) { return &frame[4 * (size_t(y) * size.width + x)]; };
    EXPECT_EQ(pixel(10, 5)[0], 255);  // centre of the white disc
    EXPECT_EQ(pixel(10, 5)[2], 255);
    EXPECT_EQ(pixel(0, 0)[0], 0);     // outside every disc
    // Half of 255 is 127.5, so the tolerance of 1 admits either rounding.
    EXPECT_NEAR(pixel(16, 5)[0], 128, 1);  // half red over black
    EXPECT_EQ(pixel(16, 5)[1], 0);
    EXPECT_EQ(pixel(0, 9)[1], 255);   // the clipped disc still draws its visible part
    EXPECT_EQ(pixel(19, 9)[1], 0);
}

}  // namespace

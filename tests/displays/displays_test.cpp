// Meters, the impulse-response preview, the pitch trace and the scope's uniform and
// scroll follower, checked through what they paint and compute.
#include "displays/ir_preview.hpp"
#include "displays/meter.hpp"
#include "displays/pitch_trace.hpp"
#include "displays/scope.hpp"

#include "../widgets/rig.hpp"

#include "style.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norve_gui;

// Levels are judged in decibels: 2.51 is 7.99 dB and 2.52 is 8.03 dB, so the tenth bar of kind 0
// starts at about +8 dB, while kind 1 is already full at 1.0. Zero, negative and NaN levels must
// light nothing, and infinity must fill the scale instead of overflowing the count.
TEST(Meter, LitSegments) {
    struct Case { float level; uint8_t kind; int lit; };
    const Case cases[] = {
        {1.0f, 0, 7}, {2.51f, 0, 9}, {2.52f, 0, 10}, {0.0448f, 0, 0},
        {1.0f, 1, 10}, {0.001f, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {NAN, 1, 0}, {NAN, 0, 0}, {INFINITY, 1, 10},
    };
    // The kind is cast to int because a uint8_t would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(displays::lit_segments(c.level, c.kind), c.lit) << c.level << " " << int(c.kind);
}

// Ten slots of 10 points share the height of 100. A bar of 7.5 leaves 1.25 above and below, so
// slot 0 has its top at 100 - 1.25 - 7.5 = 91.25.
TEST(Meter, SegmentsFromTheBottomAndHidden) {
    rig::Rig<displays::Meter> r(displays::Meter{1.0f, 0, false}, {40, 100});
    auto records = r.paint();
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0].bounds, (Rectangle{0, 100 - 8.75f, 16, 7.5f}));  // slot 0, centred in its tenth
    EXPECT_GT(records[6].color.b, 0.8f);   // the seventh is lit blue
    EXPECT_LT(records[7].color.b, 0.2f);   // the eighth is not
    rig::Rig<displays::Meter> hidden(displays::Meter{1.0f, 0, true}, {40, 100});
    EXPECT_TRUE(hidden.paint().empty());
    // A hidden meter paints nothing but keeps its width of 16, so hiding it does not shift its
    // neighbours.
    EXPECT_EQ(hidden.driver.runtime().ui().layout().bounds.width, 16);
}

TEST(MeterDeathTest, ChannelNames) {
    EXPECT_EQ(displays::meter_channel("input-left"), 0u);
    EXPECT_EQ(displays::meter_channel("output-right"), 3u);
    EXPECT_DEATH(displays::meter_channel("output"), "Meter channel must be explicit");
}

// Close segments are left out so that the result holds just the outline's vertices and can be
// indexed by bucket.
std::vector<Point> points(const path::Path& p) {
    std::vector<Point> out;
    for (auto& s : p.segments)
        if (s.kind != path::PathSegment::Kind::Close) out.push_back(s.p);
    return out;
}

TEST(IrPreview, EnvelopeScalesToTheTallestBucket) {
    auto impulse = std::make_shared<ir::Impulse>();
    // The preview shares the impulse, so the edits to the summary below reach it without building
    // a new one.
    displays::IrPreview preview{impulse};
    for (auto y : points(preview.envelope(200, 88))) ASSERT_EQ(y.y, 44);  // all zero: flat on the centre
    impulse->summary[10] = {-0.5f, 0.25f};
    // The NaN must not become the peak that sets the scale; the exact heights of bucket 10 below
    // would show it.
    impulse->summary[20] = {0, NAN};
    auto env = points(preview.envelope(200, 88));
    // 256 buckets give 512 points: the maxima from left to right, then the minima back. Bucket 10
    // is therefore found at 10 and at 511 - 10. With a peak of 0.5, its maximum of 0.25 rises half
    // of the 38 points available.
    ASSERT_EQ(env.size(), 512u);
    EXPECT_EQ(env[0].x, 10);
    EXPECT_EQ(env[255].x, 194);
    EXPECT_FLOAT_EQ(env[10].y, 44 - 0.5f * 38);
    EXPECT_FLOAT_EQ(env[511 - 10].y, 82);  // the tallest bucket reaches 6 points from the bottom
    EXPECT_TRUE(displays::IrPreview{}.envelope(200, 88).segments.empty());
}

TEST(PitchTrace, BreaksOnGapsAndNoteChanges) {
    displays::PitchTrace t;
    // Entries hold a time, a note and the cents off it. Neighbours are joined when they are close
    // in time and share the note.
    t.history = {{1.0, 40, 0}, {0.96, 40, 1}, {0.9, 40, 2}, {0.84, 41, 2}, {0.80, 41, 10}};
    auto strokes = t.trace(238, 100);
    // 1.0-0.96 joined; 0.96-0.9 is 0.06 apart; 0.9-0.84 changes note; 0.84-0.80 joined.
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(std::get<Color>(strokes[0].stroke.paint).g, 0.8f);     // green: |1| <= 3
    EXPECT_EQ(std::get<Color>(strokes[1].stroke.paint).r, 0.96f);    // orange: 10 cents
    EXPECT_FLOAT_EQ(strokes[0].path.segments[0].p.x, 230 - 0.25f * 200);
    // 40 cents lies beyond the +25 label and stays 8 points inside the top edge, mirroring the 8
    // that -25 keeps from the bottom.
    EXPECT_EQ(displays::PitchTrace::cents_y(40, 100), 8);
    EXPECT_EQ(displays::PitchTrace::cents_y(-25, 100), 92);
}

TEST(PitchTrace, LabelsFromBottomToTop) {
    style::load_fonts();
    rig::Rig<displays::PitchTrace> r(displays::PitchTrace{{}, 40.0f, 3}, {238, 100});
    auto records = r.paint();
    std::vector<std::string> labels;
    for (auto& rec : records)
        if (rec.kind == PaintRecord::Kind::Text) labels.push_back(rec.text);
    // Records come in paint order, so comparing whole vectors also fixes the order of the labels.
    // The negative ones use the minus sign U+2212, not a hyphen.
    EXPECT_EQ(labels, (std::vector<std::string>{"\u221225", "\u221210", "\u22125", "0", "+5", "+10", "+25"}));
}

TEST(Scroll, Follow) {
    struct Step { double now; uint64_t written; double position; };
    struct Case { const char* name; std::vector<Step> steps; };
    const Case cases[] = {
        {"the first call snaps to the newest point", {{5, 1000, 1000}}},
        {"a count that drops snaps back", {{0, 1000, 1000}, {0.1, 10, 10}}},
        {"far behind: straight to the target", {{0, 100, 100}, {0.01, 200, 200 - 20}}},
        {"a batch arriving at the newest point: trail it by the batch and one", {{0, 100, 100}, {0.05, 105, 99}}},
        {"between batches: moving on at 100 columns a second, never past the count",
         {{0, 100, 100}, {0.05, 105, 99}, {0.06, 105, 99.9809}, {0.2, 105, 105}}},
        {"a clock going back moves nothing", {{1, 100, 100}, {1.05, 105, 99}, {0.5, 105, 99}}},
    };
    // Steps within a case build on one Scroll, since follow depends on the previous time and
    // count; a new case starts afresh. A batch of 5 arriving at 100 gives 105 - (5 + 1) = 99, a
    // small step back that leaves columns to scroll through until the next batch.
    for (const auto& c : cases) {
        scope::Scroll s;
        for (const auto& step : c.steps) {
            s.follow(step.now, step.written);
            EXPECT_NEAR(s.position, step.position, 1e-4) << c.name << " at " << step.now;
        }
    }
    scope::Scroll s;
    s.follow(0, 100);
    // The position is set by hand to reach both limits of lag: 50 columns behind is cut to 40, and
    // a position ahead of the count gives 0, not a negative lag.
    s.position = 50;
    EXPECT_EQ(s.lag(100), 40);
    s.position = 120;
    EXPECT_EQ(s.lag(100), 0);
}

TEST(Scope, UniformAndHiddenScope) {
    displays::Scope scope;
    scope.points[287] = {-1.5f, 1.5f, 0.5f, 0};
    scope.lag = 0.5f;
    auto u = scope.uniform(230, 92);
    EXPECT_EQ(u.frame, (scope::Vec4{230, 92, 1, -57}));
    EXPECT_FLOAT_EQ(u.frame.w + 287 * u.frame.z, 230);  // the newest column on the right edge at lag 0.5
    EXPECT_EQ(u.axis, (scope::Vec4{46, 40, 5, 0}));
    // With the axis at 46 and 40 points per unit, -1.5 and 1.5 are held to -1 and 1, giving 86 and
    // 6, while 0.5 gives 46 - 20 = 26.
    EXPECT_EQ(u.columns[287], (scope::Vec4{86, 6, 26, 46}));  // clamped: 6 points from either edge
    EXPECT_EQ(u.columns[0], (scope::Vec4{46, 46, 46, 46}));

    rig::Rig<displays::Scope> shown(scope, {230, 200});
    auto records = shown.paint();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, PaintRecord::Kind::Primitive);
    EXPECT_EQ(records[0].bounds.height, 92);
    scope.shown = false;
    rig::Rig<displays::Scope> hidden(scope, {230, 200});
    EXPECT_TRUE(hidden.paint().empty());
    // Hidden or shown, the scope takes 92 points of the 200 offered, so the layout stays put.
    EXPECT_EQ(hidden.driver.runtime().ui().layout().bounds.height, 92);
}

}  // namespace

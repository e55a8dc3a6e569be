// What the scene pipeline redraws and samples, without a GPU: the stale regions of a store
// for a new uniform, the merged meter scissors and the mip level rule.
#include "artwork/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using norve_gpu::PixelRect;

// Lets results be compared as sets, since the order of the returned rectangles is not part of what
// is tested.
std::vector<PixelRect> sorted(std::vector<PixelRect> v) {
    std::ranges::sort(v, [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return v;
}

// A drawn uniform of the shipped style with one ringed knob, one plain knob and one slider.
artwork::Uniform drawn_uniform() {
    // Value initialisation zeroes the unused slots, so two calls give equal uniforms and a case
    // differs only by its own change.
    artwork::Uniform u{};
    u.scene = {864, 476, 2, 12};
    u.ring = {1.22f, 0.046f, 3.9269907f, 4.712389f};
    u.marker = {0.77f, 0.4f, 0.1067f, 0};
    // 5.656854 is 4 times the square root of 2, the diagonal belonging to an extent of 4.
    u.extent = {4, 5.656854f, 0, 0};
    u.controls[0] = {{100, 200, 26, 0}, {0.5f, 1, 0, 0}};
    // The fourth geometry value separates the knobs: 0 on the ringed one above, -1 on this plain
    // one.
    u.controls[1] = {{400, 200, 20, -1}, {0.5f, 1, 0, 0}};
    u.thumb_style = {41, 31, 1, 1.7f};
    u.sliders[0] = {{10, 20, 41, 31}, {0.2f, 1, 0, 0}};
    return u;
}

TEST(ArtworkStores, StaleRegions) {
    const std::string key(64, 'a');
    const artwork::Physical one{0, 0, 864, 476}, two{0, 0, 1728, 952};
    // At ten times the size the first knob's centre lands on (1000, 2000), and these offsets bring
    // it to (50, 30), the middle of a 100 x 60 store.
    const artwork::Physical zoomed{-950, -1970, 8640, 4760}, empty{0, 0, 0, 0};
    const PixelRect whole{0, 0, 864, 476};
    struct Case {
        const char* name;
        bool drawn;  // the store holds a drawing of `key` at `drawn_bounds`
        artwork::Physical drawn_bounds;
        std::string key;
        artwork::Physical bounds;
        std::function<void(artwork::Uniform&)> change;
        int pass;
        uint32_t width, height;
        std::vector<PixelRect> expected;
    };
    const auto same = [](artwork::Uniform&) {};
    const auto turn_knob = [](artwork::Uniform& u) { u.controls[0].state.x = 0.6f; };
    // A change of key, bounds, style, mip level or knob position redraws the whole store; a
    // changed state redraws only around its control. In the base pass a radius of 26 gives 28
    // pixels each way, so 100 - 28 = 72 and a width of 56. The ringed knob in the lit pass reaches
    // 109, and its left edge at -9 is clipped to 0. A moved slider yields its old and new
    // rectangles, unmerged even where they overlap.
    const Case cases[] = {
        {"unchanged", true, one, key, one, same, 0, 864, 476, {}},
        {"never drawn", false, one, key, one, same, 0, 864, 476, {whole}},
        {"other scene", true, one, std::string(64, 'b'), one, same, 0, 864, 476, {whole}},
        {"moved bounds", true, one, key, {1, 0, 864, 476}, same, 0, 864, 476, {whole}},
        {"other style", true, one, key, one, [](auto& u) { u.ring.x = 1.3f; }, 0, 864, 476, {whole}},
        {"other mip level", true, one, key, one, [](auto& u) { u.sampling.x = 1; }, 0, 864, 476, {whole}},
        {"moved knob", true, one, key, one, [](auto& u) { u.controls[0].geometry.x = 101; }, 0, 864, 476, {whole}},
        {"knob in the base pass", true, one, key, one, turn_knob, 0, 864, 476, {{72, 172, 56, 56}}},
        {"ringed knob in the lit pass", true, one, key, one, turn_knob, 2, 864, 476, {{0, 91, 209, 218}}},
        {"plain knob in the lit pass", true, one, key, one, [](auto& u) { u.controls[1].state.y = 0; }, 2, 864, 476,
         {{377, 177, 46, 46}}},
        {"knob at scale 2", true, two, key, two, turn_knob, 0, 1728, 952, {{145, 345, 110, 110}}},
        {"slider", true, one, key, one, [](auto& u) { u.sliders[0] = {{30, 20, 41, 31}, {0.4f, 1, 0, 0}}; }, 0, 864,
         476, {{25, 15, 51, 41}, {5, 15, 51, 41}}},
        {"covering the store", true, zoomed, key, zoomed, turn_knob, 2, 100, 60, {{0, 0, 100, 60}}},
        {"empty store", true, empty, key, empty, turn_knob, 0, 0, 0, {{0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        artwork::Drawn drawn;
        if (c.drawn) drawn = {key, c.drawn_bounds, drawn_uniform()};
        artwork::Uniform u = drawn_uniform();
        c.change(u);
        const auto got = artwork::stale(drawn, c.key, c.bounds, u, c.pass, c.width, c.height);
        EXPECT_EQ(sorted(got), sorted(c.expected)) << c.name << ": " << ::testing::PrintToString(got);
    }
}

TEST(ArtworkStores, MergesOverlappingRectangles) {
    struct Case { const char* name; std::vector<PixelRect> in, out; };
    // Sharing an edge is not overlap. A merge yields the bounding box, which must be tested again
    // against the others: joining the first two of the last case gives {0, 0, 25, 10}, and that
    // now covers the third.
    const Case cases[] = {
        {"disjoint", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"touching", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
        // The first two are apart until the third joins them.
        {"chained", {{0, 0, 10, 10}, {20, 0, 10, 10}, {8, 0, 14, 10}}, {{0, 0, 30, 10}}},
        // A merged rectangle reaches one accepted before it.
        {"grown into an accepted one", {{0, 0, 10, 10}, {5, 8, 20, 2}, {20, 0, 4, 4}}, {{0, 0, 25, 10}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(artwork::merge_overlapping(c.in)), sorted(c.out)) << c.name;
}

TEST(ArtworkStores, NeighbouringMetersShareOneScissor) {
    artwork::Uniform u{};
    u.meter_style = {10, 0.25f, 16, 3};
    u.meters[0].geometry = {700, 100, 16, 86.916f};
    u.meters[1].geometry = {720, 100, 16, 86.916f};
    u.meters[2].geometry = {100, 300, 16, 86.916f};
    const auto got = artwork::meter_scissors(u, {0, 0, 864, 476}, 864, 476);
    // Each scissor reaches 21 pixels past its meter. The first two span 679 to 737 and 699 to 757,
    // so they merge into 679 to 757, a width of 78. The bottom edge 207.916 rounds up to 208.
    EXPECT_EQ(sorted(got), sorted({{679, 79, 78, 129}, {79, 279, 58, 129}}));
    // The fourth value is the number of meters in use. Too many must abort, and the death test
    // runs the call in a child process so this one survives.
    u.meter_style.w = 5;
    EXPECT_DEATH(artwork::meter_scissors(u, {0, 0, 864, 476}, 864, 476), "Increase meter capacity");
}

TEST(ArtworkStores, MipLevelsFollowTheScale) {
    artwork::Scene s;
    s.base = {1728, 952, 1, {}};
    s.thumbs = {82, 62, 3, {}};
    s.thumb_sprite = {41, 31};
    struct Case { float scale, level; };
    // Both images hold 2 texels per point: 1728 over 864 and 82 over 41. The level is log2(2 /
    // scale), so scale 1.5 gives log2(1.3333) = 0.415, and scale 4 would give -1 but is held at 0.
    const Case cases[] = {{2, 0}, {1, 1}, {1.5f, 0.4150375f}, {4, 0}};
    for (const auto& c : cases) {
        const artwork::Vec4 m = artwork::mip_levels(s, c.scale);
        EXPECT_FLOAT_EQ(m.x, c.level) << c.scale;
        EXPECT_FLOAT_EQ(m.y, c.level) << c.scale;
    }
    // A bake at one texel per point is never sampled below level 0.
    s.base.width = 864;
    EXPECT_EQ(artwork::mip_levels(s, 1).x, 0);
}

}  // namespace

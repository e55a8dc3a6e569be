// Pixel probes on small headless frames: each case records a few drawings and checks the
// colours read back at chosen pixels. Expected bytes are sRGB as stored in the frame.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "headless.hpp"
#include "offscreen_green.hpp"

using namespace norve_gpu;
using namespace norve_gui::path;
using gpu_test::Headless;
using gpu_test::Rgba;
using gpu_test::OffscreenGreen;

namespace {

// Drawings are recorded on a renderer, rendered into a small headless frame and compared with the
// pixels read back. Most checks sit in one table that PixelProbes walks with a shared fixture:
// begin at the case's scale, run its callback, render, then probe. The later tests cover a frame
// kept without clearing, the clear colour, the two stages of a custom primitive, and the reuse of
// path images from frame to frame. Pixels can be probed only after a render, which fills the
// buffer that `at` reads.
constexpr Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};

// Coordinates are frame pixels counted from the top left, after zoom; at scale 2 a logical (2, 2)
// is probed at (4, 4). `tolerance` is the difference allowed in each channel, in byte steps.
struct Probe {
    uint32_t x, y;
    Rgba want;
    int tolerance = 2;
};

struct Case {
    const char* name;
    float scale;
    std::function<void(Renderer&)> draw;
    std::vector<Probe> probes;
};

Quad box(Rectangle r) {
    Quad q;
    q.bounds = r;
    return q;
}

// The 16 x 16 size matches the test frame at scale 1.
Geometry filled(Path path, Paint paint, FillRule rule = FillRule::NonZero) {
    Geometry g{{16, 16}, {}};
    g.fill(std::move(path), Fill{std::move(paint), rule});
    return g;
}

// Each case starts from opaque black, so {0, 0, 0, 255} means nothing was drawn there. Probes sit
// on both sides of an edge where they can: the first quad covers columns 2 to 5 and rows 1 to 3,
// so (5, 3) is red and (6, 1) black. Half-transparent white gives 188 because 0.5 in linear light
// encodes to about 0.735 in sRGB; blending the stored bytes would give 128.
const Case cases[] = {
    {"fill lands on its pixels, rows top to bottom", 1,
     [](Renderer& r) { r.fill_quad(box({2, 1, 4, 3}), red); },
     {{2, 1, {255, 0, 0, 255}}, {5, 3, {255, 0, 0, 255}}, {6, 1, {0, 0, 0, 255}}, {2, 4, {0, 0, 0, 255}},
      {2, 0, {0, 0, 0, 255}}}},
    {"translucent white blends in linear light", 1,
     [](Renderer& r) { r.fill_quad(box({0, 0, 16, 16}), white.with_alpha(0.5f)); },
     {{8, 8, {188, 188, 188, 255}}}},
    {"border over background", 1,
     [](Renderer& r) {
         // The border lies inside the bounds: 3 wide, it takes columns 0 to 2, so column 3 is
         // already background.
         Quad q = box({0, 0, 16, 16});
         q.border = Border{blue, 3, {}};
         r.fill_quad(q, red);
     },
     {{1, 8, {0, 0, 255, 255}}, {8, 14, {0, 0, 255, 255}}, {3, 8, {255, 0, 0, 255}}, {8, 8, {255, 0, 0, 255}}}},
    {"per-corner radius cuts only its corner", 1,
     [](Renderer& r) {
         // The first radius belongs to the top left. Pixel (1, 1) has its centre 6.5 from (8, 8)
         // on both axes, about 9.2 away and so outside the radius of 8.
         Quad q = box({0, 0, 16, 16});
         q.border.radius = {8, 0, 0, 0};
         r.fill_quad(q, red);
     },
     {{0, 0, {0, 0, 0, 255}}, {1, 1, {0, 0, 0, 255}}, {15, 0, {255, 0, 0, 255}}, {0, 15, {255, 0, 0, 255}},
      {8, 8, {255, 0, 0, 255}}}},
    {"hard shadow offset under the quad", 1,
     [](Renderer& r) {
         // The shadow is the quad's shape moved by (4, 4), covering 6 to 11 on both axes: (10, 10)
         // is in it, (13, 13) and (10, 3) are not.
         Quad q = box({2, 2, 6, 6});
         q.shadow = Shadow{blue, {4, 4}, 0};
         r.fill_quad(q, red);
     },
     {{10, 10, {0, 0, 255, 255}}, {4, 4, {255, 0, 0, 255}}, {13, 13, {0, 0, 0, 255}}, {10, 3, {0, 0, 0, 255}}}},
    {"blurred shadow fades out from its edge", 1,
     [](Renderer& r) {
         // The fill is fully transparent, so the probes see the shadow alone, also inside the
         // quad.
         Quad q = box({0, 0, 8, 16});
         q.shadow = Shadow{white, {0, 0}, 4};
         r.fill_quad(q, Color{0, 0, 0, 0});
     },
     // a Gaussian edge of sigma 2: pixel centres 4.5 in, 0.5 out and 6.5 out cover
     // 0.99, 0.40 and 0.00 of the white, in linear light
     {{3, 8, {250, 250, 250, 255}, 3}, {8, 8, {170, 170, 170, 255}, 3}, {14, 8, {0, 0, 0, 255}, 3}}},
    {"zoom and translation apply before clipping", 2,
     [](Renderer& r) {
         r.push_translation({1, 1});
         r.fill_quad(box({1, 1, 2, 2}), red);  // logical (2,2)-(4,4) -> pixels 4..7
         r.pop_translation();
     },
     {{4, 4, {255, 0, 0, 255}}, {7, 7, {255, 0, 0, 255}}, {3, 4, {0, 0, 0, 255}}, {8, 7, {0, 0, 0, 255}}}},
    {"a clip cuts what is drawn inside it", 1,
     [](Renderer& r) {
         r.push_clip({0, 0, 8, 16});
         r.fill_quad(box({0, 0, 16, 16}), red);
         r.pop_clip();
         // This quad lies wholly outside the clip and shows only if pop_clip really ended it.
         r.fill_quad(box({12, 0, 4, 4}), blue);
     },
     {{7, 8, {255, 0, 0, 255}}, {8, 8, {0, 0, 0, 255}}, {13, 1, {0, 0, 255, 255}}}},
    {"a later layer covers what its parent paints afterwards", 1,
     [](Renderer& r) {
         r.push_layer();
         r.fill_quad(box({0, 0, 8, 8}), red);  // the open menu
         r.pop_layer();
         r.fill_quad(box({0, 0, 16, 16}), blue);  // a later sibling
     },
     {{4, 4, {255, 0, 0, 255}}, {12, 12, {0, 0, 255, 255}}}},
    {"a layer keeps the clip it was opened in", 1,
     [](Renderer& r) {
         // A layer leaves its parent's painting order but not its clip: the quad would fill the
         // frame, yet only columns and rows 0 to 3 turn red.
         r.push_clip({0, 0, 4, 4});
         r.push_layer();
         r.fill_quad(box({0, 0, 16, 16}), red);
         r.pop_layer();
         r.pop_clip();
     },
     {{3, 3, {255, 0, 0, 255}}, {4, 4, {0, 0, 0, 255}}}},
    {"even-odd leaves a hole where non-zero fills", 1,
     [](Renderer& r) {
         Path p;
         // The centre lies inside both outlines, and two is even, so it stays empty; (1, 1) lies
         // inside the rectangle only.
         p.rectangle({0, 0, 16, 16}).circle({8, 8}, 5);
         r.draw_geometry(filled(p, red, FillRule::EvenOdd), {0, 0});
     },
     {{8, 8, {0, 0, 0, 255}}, {1, 1, {255, 0, 0, 255}}}},
    {"non-zero fills a hole drawn the same way round", 1,
     [](Renderer& r) {
         Path p;
         // Both outlines run the same way round, so their windings add up to 2 at the centre.
         // Opposite directions would cancel to 0 and leave a hole.
         p.rectangle({0, 0, 16, 16}).circle({8, 8}, 5);
         r.draw_geometry(filled(p, red, FillRule::NonZero), {0, 0});
     },
     {{8, 8, {255, 0, 0, 255}}, {1, 1, {255, 0, 0, 255}}}},
    {"dashes leave gaps", 1,
     [](Renderer& r) {
         Geometry g{{16, 16}, {}};
         Path p;
         p.move_to({0, 8}).line_to({16, 8});
         // Dashes of 4 on and 4 off cover columns 0 to 3 and 8 to 11. A width of 2 around y 8
         // covers rows 7 and 8, so row 5 stays black.
         g.stroke(p, Stroke{white, 2, LineCap::Butt, LineJoin::Miter, {4, 4}, 0});
         r.draw_geometry(g, {0, 0});
     },
     {{1, 8, {255, 255, 255, 255}}, {5, 8, {0, 0, 0, 255}}, {9, 8, {255, 255, 255, 255}}, {13, 8, {0, 0, 0, 255}},
      {1, 5, {0, 0, 0, 255}}}},
    {"gradient midpoint is the sRGB midpoint", 1,
     [](Renderer& r) {
         // Pixel 0 is sampled at its centre, 0.5/16 of the way, which gives about 8 of 255 and not
         // pure black.
         LinearGradient g{{0, 0}, {16, 0}, {{0, Color{0, 0, 0, 1}}, {1, white}}};
         Path p;
         p.rectangle({0, 0, 16, 16});
         r.draw_geometry(filled(p, g), {0, 0});
     },
     // pixel 8's centre lies at 8.5/16 of the way: 0.53 in sRGB, not linear's 0.75
     {{8, 8, {136, 136, 136, 255}, 3}, {0, 8, {8, 8, 8, 255}, 3}}},
    {"translucent path pixels decode like quads", 1,
     [](Renderer& r) {
         Path p;
         p.rectangle({0, 0, 16, 16});
         r.draw_geometry(filled(p, white.with_alpha(0.5f)), {0, 0});
     },
     {{8, 8, {188, 188, 188, 255}, 3}}},
    {"arcs turn clockwise with y down", 1,
     [](Renderer& r) {
         Path p;  // a quarter pie from +x towards +y: the lower right quadrant
         // Starting at the centre and closing makes the arc a wedge. Pixel (11, 11) is 3.5 right
         // and 3.5 down from the centre, about 4.95 away and inside the radius; turning the other
         // way would light (11, 4) instead.
         p.move_to({8, 8}).arc({8, 8}, 7, 0, std::numbers::pi_v<float> / 2).close();
         r.draw_geometry(filled(p, red), {0, 0});
     },
     {{11, 11, {255, 0, 0, 255}}, {11, 4, {0, 0, 0, 255}}, {4, 11, {0, 0, 0, 255}}}},
    {"sub-frames clip and translate", 1,
     [](Renderer& r) {
         Geometry g{{16, 16}, {}};
         Path p;
         p.rectangle({0, 0, 16, 16});
         // The path is placed from the sub-frame's corner and would reach far past it; the clip
         // keeps it to pixels 4 to 7 on both axes.
         g.sub_frame({4, 4, 4, 4}, {Geometry::FillPath{p, Fill{red}}});
         r.draw_geometry(g, {0, 0});
     },
     {{5, 5, {255, 0, 0, 255}}, {8, 8, {0, 0, 0, 255}}, {3, 3, {0, 0, 0, 255}}}},
    {"geometry follows translation, zoom and clip", 2,
     [](Renderer& r) {
         Geometry g{{4, 4}, {}};
         Path p;
         p.rectangle({0, 0, 4, 4});
         g.fill(p, Fill{red});
         // Pushed before the translation, the clip is not moved by it, but it is zoomed: 6 logical
         // units end at pixel 12. Left unscaled it would end at 6 and cut away (11, 9).
         r.push_clip({0, 0, 6, 8});
         r.push_translation({1, 0});
         r.draw_geometry(g, {1, 1});  // logical (2,1)-(6,5) -> pixels 4..11 x 2..9, clipped at x 12
         r.pop_translation();
         r.pop_clip();
     },
     {{4, 2, {255, 0, 0, 255}}, {11, 9, {255, 0, 0, 255}}, {3, 2, {0, 0, 0, 255}}, {4, 10, {0, 0, 0, 255}}}},
};

TEST(Renderer, PixelProbes) {
    Headless h;
    ASSERT_TRUE(h.open(16, 16));
    for (const Case& c : cases) {
        h.begin(c.scale);
        c.draw(*h.renderer);
        h.render();
        for (const Probe& p : c.probes)
            EXPECT_TRUE(gpu_test::near(h.at(p.x, p.y), p.want, p.tolerance))
                << c.name << " at (" << p.x << ", " << p.y << "): got " << h.at(p.x, p.y) << ", want " << p.want;
    }
}

TEST(Renderer, FrameWithoutClearKeepsWhatItHeld) {
    Headless h;
    ASSERT_TRUE(h.open(16, 16));
    h.renderer->fill_quad(box({0, 0, 8, 16}), red);
    h.render();
    h.begin(1);
    h.renderer->fill_quad(box({8, 0, 8, 16}), blue);
    h.render(std::nullopt);
    // The second frame draws only the right half, so red here can come only from the first one.
    EXPECT_TRUE(gpu_test::near(h.at(2, 2), {255, 0, 0, 255})) << h.at(2, 2);
    EXPECT_TRUE(gpu_test::near(h.at(12, 2), {0, 0, 255, 255})) << h.at(12, 2);
}

TEST(Renderer, ClearColourIsSrgb) {
    Headless h;
    ASSERT_TRUE(h.open(4, 4));
    // The bytes are the components times 255: 0.115 gives 29, 0.13 gives 33 and 0.14 gives 36.
    // Taken as linear light they would come out far brighter.
    h.render(Color{0.115f, 0.13f, 0.14f, 1});
    EXPECT_TRUE(gpu_test::near(h.at(1, 1), {29, 33, 36, 255}, 1)) << h.at(1, 1);
}

TEST(Renderer, CustomPrimitivePreparesOffscreenThenDrawsScissored) {
    Headless h;
    ASSERT_TRUE(h.open(16, 16));
    std::vector<std::string> log;
    // The counter is static and shared by the whole process, so it is reset before counting.
    OffscreenGreen::Pipeline::constructions() = 0;
    // The second frame has to find the pipeline made in the first. As the log is cleared each
    // time, the comparison below sees the last frame only.
    for (int frame = 0; frame < 2; ++frame) {
        log.clear();
        h.begin(2);
        h.renderer->fill_quad(box({0, 0, 8, 8}), red);
        h.renderer->push_clip({0, 0, 4, 8});
        h.renderer->draw_primitive({2, 1, 4, 2}, std::make_shared<OffscreenGreen>(&log));  // pixels 4..11 x 2..5
        h.renderer->pop_clip();
        // At scale 2 this covers rows 4 and 5, the lower half of the primitive: (5, 4) turns blue
        // while (5, 3) stays green.
        h.renderer->fill_quad(box({0, 2, 8, 1}), blue);  // painted after it: on top
        h.render();
    }
    EXPECT_EQ(OffscreenGreen::Pipeline::constructions(), 1);  // once per renderer
    // `prepare` gets the logical bounds and the scale, `draw` the visible pixels: columns 4 to 11
    // cut by the clip at pixel 8 leave a width of 4.
    EXPECT_EQ(log, (std::vector<std::string>{"prepare 2 1 4 2 x2", "draw 4 2 4 4"}));
    EXPECT_TRUE(gpu_test::near(h.at(5, 3), {0, 255, 0, 255})) << h.at(5, 3);
    EXPECT_TRUE(gpu_test::near(h.at(9, 3), {255, 0, 0, 255})) << "scissored: " << h.at(9, 3);
    EXPECT_TRUE(gpu_test::near(h.at(5, 4), {0, 0, 255, 255})) << "painter's order: " << h.at(5, 4);
    EXPECT_TRUE(gpu_test::near(h.at(5, 1), {255, 0, 0, 255})) << h.at(5, 1);
}

}  // namespace

namespace {

// A path drawing unchanged since the last frame keeps its image, also when it moves by whole
// pixels; any change to what decides its pixels draws it again; an image not drawn in a
// frame is dropped. What is drawn from a kept image lands where the drawing is now.
TEST(Renderer, PathImagesAreKeptWhileUnchanged) {
    Headless h;
    ASSERT_TRUE(h.open(16, 16));
    auto drawing = [](Color c) {  // 4 x 4, whole inside the frame wherever it goes here
        Geometry g{{4, 4}, {}};
        Path p;
        p.rectangle({0, 0, 4, 4});
        g.fill(p, Fill{c});
        return g;
    };
    // `drawn` is a running total, so a number equal to the previous entry's means the kept image
    // was used again.
    struct Frame {
        const char* what;
        Geometry geometry;
        Point at;
        float scale;
        uint64_t drawn;  // images rasterised so far
    };
    // The last entry changes only the zoom: 4.25 times 2 is 8.5 and 1 times 2 is 2, the same pixel
    // position as the entry before it, half-pixel offset included.
    const Frame frames[] = {
        {"first", drawing(red), {0, 0}, 1, 1},
        {"unchanged", drawing(red), {0, 0}, 1, 1},
        {"moved by whole pixels", drawing(red), {8, 2}, 1, 1},
        {"another colour", drawing(blue), {8, 2}, 1, 2},
        {"moved by half a pixel", drawing(blue), {8.5f, 2}, 1, 3},
        {"another zoom", drawing(blue), {4.25f, 1}, 2, 4},
    };
    for (const Frame& f : frames) {
        h.begin(f.scale);
        h.renderer->draw_geometry(f.geometry, f.at);
        h.render();
        EXPECT_EQ(h.renderer->path_cache().rasterized(), f.drawn) << f.what;
        // One image remains even right after a change, because the one it replaces was not drawn
        // in this frame.
        EXPECT_EQ(h.renderer->path_cache().size(), 1u) << f.what;
    }
    h.begin(1);
    h.renderer->draw_geometry(drawing(red), {8, 2});
    h.render();
    // The drawing covers columns 8 to 11 and rows 2 to 5 now, and its first place at the origin
    // must be black.
    EXPECT_TRUE(gpu_test::near(h.at(9, 3), {255, 0, 0, 255})) << h.at(9, 3);
    EXPECT_TRUE(gpu_test::near(h.at(1, 1), {0, 0, 0, 255})) << h.at(1, 1);
    h.begin(1);
    h.render();
    EXPECT_EQ(h.renderer->path_cache().size(), 0u) << "not drawn: dropped";
}

}  // namespace

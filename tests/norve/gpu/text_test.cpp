// Text and pictures through the renderer: glyphs from the atlas land where the paragraph
// put them, scaled with the zoom and not blurred by it, in the text's colour.
#include <gtest/gtest.h>

#include "headless.hpp"
#include "norve/gui/font_registry.hpp"
#include "norve/gui/text.hpp"

using namespace norve_gpu;
namespace text = norve_gui::text;

namespace {

// Text is judged by the extent of its ink, not by exact glyph shapes. It is drawn in pure red on
// black, so the red channel tells how far a pixel is covered; `ink_of` scans a rendered frame and
// gathers the bounds, which the tests hold against the paragraph's box, a clip or another zoom.
// Fonts are loaded before a Paragraph is built. The picture test needs no ink and probes pixels
// directly.
struct Ink {
    // The start values lie beyond both ends, so the first inked pixel sets all four bounds and a
    // frame without ink keeps `right` at -1.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive pixel bounds
    int full = 0;                                                  // fully covered pixels
};

Ink ink_of(const gpu_test::Headless& h, uint32_t w, uint32_t hgt) {
    Ink ink;
    for (uint32_t y = 0; y < hgt; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            gpu_test::Rgba c = h.at(x, y);
            // Faint edge pixels below 40 of 255 do not count as ink, which keeps light
            // antialiasing from widening the bounds.
            if (c.r < 40) continue;
            ink.left = std::min<int>(ink.left, static_cast<int>(x));
            ink.right = std::max<int>(ink.right, static_cast<int>(x));
            ink.top = std::min<int>(ink.top, static_cast<int>(y));
            ink.bottom = std::max<int>(ink.bottom, static_cast<int>(y));
            if (c.r == 255 && c.g == 0) ++ink.full;
        }
    return ink;
}

TEST(RendererText, GlyphsScaleWithTheZoomAndKeepTheirColour) {
    text::load_embedded_fonts();
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(96, 64));
    text::Text t;
    t.content = "H";
    t.size = 24;
    text::Paragraph paragraph(t);

    Ink inks[2];
    const float scales[2] = {1.0f, 1.5f};
    for (int i = 0; i < 2; ++i) {
        h.begin(scales[i]);
        h.renderer->fill_paragraph(paragraph, {4, 2}, {1, 0, 0, 1});
        h.render();
        inks[i] = ink_of(h, 96, 64);
        // Without ink the bounds hold their start values and the widths compared below would mean
        // nothing, so the test stops here.
        ASSERT_GE(inks[i].right, 0) << "scale " << scales[i];
        // Ink stays inside the paragraph's box at its place.
        EXPECT_GE(inks[i].left, static_cast<int>(4 * scales[i]) - 1);
        // One pixel of slack allows for antialiased edges: at scale 1.5 the top is 3, and ink may
        // begin at row 2.
        EXPECT_GE(inks[i].top, static_cast<int>(2 * scales[i]) - 1);
        EXPECT_LE(inks[i].bottom, std::ceil((2 + paragraph.min_bounds().height) * scales[i]));
        EXPECT_GT(inks[i].full, 10) << "stems are fully covered, in the text's red";
    }
    auto width = [](const Ink& k) { return k.right - k.left + 1; };
    auto height = [](const Ink& k) { return k.bottom - k.top + 1; };
    // Each edge may round to a neighbouring pixel, hence a margin of 2: a width of 16 would have
    // to grow to between 22 and 26.
    EXPECT_NEAR(width(inks[1]), 1.5 * width(inks[0]), 2);
    EXPECT_NEAR(height(inks[1]), 1.5 * height(inks[0]), 2);
}

TEST(RendererText, TextIsClipped) {
    text::load_embedded_fonts();
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(64, 40));
    text::Text t;
    t.content = "HHHH";
    t.size = 24;
    text::Paragraph paragraph(t);
    // The clip covers columns 0 to 19, and `right` is inclusive, so 19 is the last column allowed.
    h.renderer->push_clip({0, 0, 20, 40});
    h.renderer->fill_paragraph(paragraph, {2, 2}, {1, 0, 0, 1});
    h.renderer->pop_clip();
    h.render();
    Ink ink = ink_of(h, 64, 40);
    EXPECT_LE(ink.right, 19) << "nothing drawn beyond the clip";
}

TEST(RendererPicture, StretchesOverItsBounds) {
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(16, 8));
    auto image = std::make_shared<norve_gui::ImageData>();
    image->width = 2;
    image->height = 1;
    image->rgba = {255, 0, 0, 255, 0, 0, 255, 128};  // red, half-transparent blue
    image->id = 7;
    for (int frame = 0; frame < 2; ++frame) {  // the second frame reuses the kept texture
        h.begin(1);
        h.renderer->draw_image(image, {0, 0, 16, 8});
        h.render();
        // Stretched to 16 columns, the two source pixels have their centres at x 4 and 12. Columns
        // 1 and 14 lie outside that span, where filtering does not mix the colours.
        EXPECT_TRUE(gpu_test::near(h.at(1, 4), {255, 0, 0, 255})) << h.at(1, 4);
        // Alpha 128 is about half, and half of blue's linear light over black encodes to 188.
        EXPECT_TRUE(gpu_test::near(h.at(14, 4), {0, 0, 188, 255}, 3)) << h.at(14, 4);
    }
}

}  // namespace

#include "norve/gui/glyphs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "norve/gui/icons.hpp"
#include "norve/gui/text.hpp"

namespace norve_gui::text {
namespace {

int inked(const Coverage& c) {
    return static_cast<int>(std::count_if(c.alpha.begin(), c.alpha.end(), [](uint8_t a) { return a > 0; }));
}

TEST(GlyphRasterizer, DrawsLaidOutGlyphsAtThePhysicalSize) {
    load_embedded_fonts();
    GlyphRasterizer rasterizer;
    Text text;
    text.content = "H\u2192";  // PT Sans and the monospaced fallback
    const Paragraph p(text);
    ASSERT_EQ(p.glyphs().size(), 2u);
    for (const Glyph& g : p.glyphs()) {
        const Coverage at1 = rasterizer.rasterize(g.font, g.id, text.size);
        const Coverage at2 = rasterizer.rasterize(g.font, g.id, text.size * 2);
        ASSERT_GT(inked(at1), 0) << g.font;
        ASSERT_EQ(at1.alpha.size(), static_cast<size_t>(at1.width * at1.height));
        // Twice the pixels per side, give or take the edge pixels.
        EXPECT_NEAR(at2.width, 2 * at1.width, 2);
        EXPECT_NEAR(at2.height, 2 * at1.height, 2);
        EXPECT_GT(at1.top, 0);  // above the baseline
    }
    // "H" stands on the baseline and is as high as the cap height, about 0.7 em.
    const Coverage h = rasterizer.rasterize(p.glyphs()[0].font, p.glyphs()[0].id, 100);
    EXPECT_NEAR(h.top, 70, 5);
    EXPECT_NEAR(h.top - h.height, 0, 1);
}

TEST(GlyphRasterizer, DrawsTheChevronPointingDown) {
    GlyphRasterizer rasterizer;
    const Coverage c = rasterizer.rasterize(ICON_FONT, CHEVRON, 40);
    ASSERT_GT(c.width, 20);
    ASSERT_GT(c.height, 10);
    auto inked_in = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
            if (c.alpha[static_cast<size_t>(y * c.width + x)] > 0) return true;
        }
        return false;
    };
    const int third = c.width / 3, bottom = c.height - 1;
    // The top row is inked in both outer thirds and not at the centre; the bottom row
    // only in the middle third.
    EXPECT_TRUE(inked_in(0, 0, third));
    EXPECT_TRUE(inked_in(0, c.width - third, c.width));
    EXPECT_FALSE(inked_in(0, c.width / 2 - 1, c.width / 2 + 1));
    EXPECT_TRUE(inked_in(bottom, third, c.width - third));
    EXPECT_FALSE(inked_in(bottom, 0, third));
    EXPECT_FALSE(inked_in(bottom, c.width - third, c.width));
}

TEST(GlyphRasterizer, UnknownGlyphsAndSizesGiveEmptyMasks) {
    load_embedded_fonts();
    GlyphRasterizer rasterizer;
    struct Case { FontId font; uint32_t id; float size; };
    const Case cases[] = {{99, 1, 14}, {0, 1u << 30, 14}, {0, 36, 0}, {0, 36, -3}, {ICON_FONT, 'A', 14}};
    for (const Case& c : cases) {
        const Coverage cov = rasterizer.rasterize(c.font, c.id, c.size);
        EXPECT_EQ(cov.width * cov.height, 0) << c.font << " " << c.id;
        EXPECT_TRUE(cov.alpha.empty());
    }
}

}  // namespace
}  // namespace norve_gui::text

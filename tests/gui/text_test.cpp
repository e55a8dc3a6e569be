/*
 * Checks that loading the embedded fonts twice leaves three registered, with the bold default face
 * at id 1.
 */
#include <gtest/gtest.h>

#include "norve/gui/text.hpp"

namespace norve_gui::text {
namespace {

TEST(Fonts, EmbeddedFontsRegisterOnce) {
    load_embedded_fonts();
    load_embedded_fonts();
    EXPECT_EQ(font_count(), 3u);
    EXPECT_EQ(find_font({DEFAULT_FAMILY, Weight::Bold}), FontId{1});
}

}  // namespace
}  // namespace norve_gui::text

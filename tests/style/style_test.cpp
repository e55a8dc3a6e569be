// Control styles by status, and the once-per-process font registration.
#include "style.hpp"
#include "style/controls.hpp"

#include "norve/gui/font_registry.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using norve_gui::ButtonStatus;
using norve_gui::Color;

// Outlined looks and the power button share this fill, expected under both hover and press.
const Color HOVER_FILL{0.14f, 0.16f, 0.17f, 1};

TEST(Style, OutlinedFaded) {
    struct Case {
        style::Outlined look;
        ButtonStatus status;
        std::optional<Color> background;
        float text_alpha;
        Color border;
    };
    // Fade multiplies the text and border alpha but not the hover fill: pressed at fade 0.5, the
    // unselected border's 0.5 becomes 0.25 while the fill stays opaque. Disabled brings a further
    // 0.35, so fade 0.5 gives 0.5 * 0.35 = 0.175, and no fill.
    const Case cases[] = {
        {{.fade = 0.5f, .selected = true}, ButtonStatus::Disabled, std::nullopt, 0.175f, {0.96f, 0.45f, 0.2f, 0.175f}},
        {{.fade = 1, .selected = false}, ButtonStatus::Active, std::nullopt, 1, {0.53f, 0.59f, 0.61f, 0.5f}},
        {{.fade = 1, .selected = false}, ButtonStatus::Hovered, HOVER_FILL, 1, {0.53f, 0.59f, 0.61f, 0.5f}},
        {{.fade = 0.5f, .selected = false}, ButtonStatus::Pressed, HOVER_FILL, 0.5f, {0.53f, 0.59f, 0.61f, 0.25f}},
        {{.fade = 1, .selected = true}, ButtonStatus::Hovered, HOVER_FILL, 1, {0.96f, 0.45f, 0.2f, 1}},
    };
    for (const auto& c : cases) {
        auto s = style::outlined_faded(c.look)(c.status);
        EXPECT_EQ(s.background, c.background);
        EXPECT_EQ(s.text_color, (Color{0.83f, 0.86f, 0.87f, c.text_alpha}));
        EXPECT_EQ(s.border, (norve_gui::Border{c.border, 1, norve_gui::Radius::all(5)}));
        EXPECT_EQ(s.shadow, norve_gui::Shadow{});
    }
}

TEST(Style, PowerButtonIsRoundAndUnchangingIsPlain) {
    for (auto status : {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed, ButtonStatus::Disabled}) {
        auto power = style::power_button(status);
        EXPECT_EQ(power.border, (norve_gui::Border{Color::transparent(), 0, norve_gui::Radius::all(18)}));
        // Only hover and press light the button; Active and Disabled must leave the background
        // empty, which differs from a transparent colour.
        bool lit = status == ButtonStatus::Hovered || status == ButtonStatus::Pressed;
        EXPECT_EQ(power.background, lit ? std::optional(HOVER_FILL) : std::nullopt);
        EXPECT_EQ(style::unchanging(status), norve_gui::ButtonStyle{});
    }
}

TEST(Style, MenuUnderThePointer) {
    auto m = style::menu();
    EXPECT_EQ(m.hovered_text_color, (Color{0.96f, 0.45f, 0.2f, 1}));
    EXPECT_EQ(m.hovered_background, (Color{0.18f, 0.2f, 0.21f, 1}));
    EXPECT_EQ(m.shadow, (norve_gui::Shadow{{0, 0, 0, 0.3f}, {0, 3}, 8}));
}

// Two editors opening at once: each face is registered exactly once, and both callers
// return with all three faces known.
TEST(Style, LoadFontsFromTwoThreadsAtOnce) {
    // The count must start at zero, so nothing earlier in this process may have loaded the fonts;
    // otherwise the assertion ends the test before a thread starts.
    ASSERT_EQ(norve_gui::text::font_count(), 0u);
    std::thread a([] { style::load_fonts(); });
    std::thread b([] { style::load_fonts(); });
    a.join();
    b.join();
    // A call after both threads have finished must add nothing: the count stays 3.
    style::load_fonts();
    EXPECT_EQ(norve_gui::text::font_count(), 3u);
    using norve_gui::text::Weight;
    // The count alone would not show which faces are there, so each is looked up by family and
    // weight.
    EXPECT_TRUE(norve_gui::text::find_font({"PT Sans", Weight::Normal}));
    EXPECT_TRUE(norve_gui::text::find_font({"PT Sans", Weight::Bold}));
    EXPECT_TRUE(norve_gui::text::find_font({"JetBrains Mono", Weight::Normal}));
}

}  // namespace

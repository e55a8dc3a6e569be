// The metronome panel's view functions: component ids, sizes and spacing, what the buttons
// send, and how the beat indicator fills its dots.
#include <gtest/gtest.h>

#include "style.hpp"
#include "support/ui_harness.hpp"
#include "ui/metronome_panel.hpp"

namespace {

using namespace ui::metronome;
using norve_gui::Color;
using norve_gui::PaintRecord;
using ui_harness::Harness;

// Both the filled beat dot and the outline of the chosen button are compared with this colour for
// exact equality, so a small shift in either fails.
constexpr Color ACCENT{0.96f, 0.45f, 0.2f, 1};

// Bounds are stored as left, top, width and height, so index 2 is a width and not a right edge.
float width(const layout::Component& c) { return c.bounds[2]; }
float left(const layout::Component& c) { return c.bounds[0]; }
float middle(const layout::Component& c) { return c.bounds[0] + c.bounds[2] / 2; }

// The tests build single view functions in a Harness, without an editor, and look at the
// components, the paint records and the texts of the sent messages.
class MetronomeViews : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the fonts are loaded before a harness
    // measures any text.
    static void SetUpTestSuite() { style::load_fonts(); }
};

// The name given to the stepper becomes part of the ids of its buttons, and the two actions given
// to it are sent by minus and plus in that order.
TEST_F(MetronomeViews, StepperHasNarrowMinusAndPlusAroundItsValue) {
    Harness h([] {
        return stepper("tempo", readout("tempo", "120", 40), action::Tempo{-1}, action::Tempo{1}, "Tempo help");
    });
    const auto down = h.component("metronome.tempo.down");
    const auto value = h.component("metronome.tempo.value");
    const auto up = h.component("metronome.tempo.up");
    EXPECT_EQ(down.text, "\u2212");
    EXPECT_EQ(up.text, "+");
    EXPECT_EQ(down.kind, "button");
    EXPECT_EQ(width(down), 24);
    EXPECT_EQ(width(up), 24);
    // The value is centred in its 40-wide box, 5 from each button.
    EXPECT_FLOAT_EQ(middle(value), left(down) + 24 + 5 + 20);
    // Counted from the left edge of minus, plus starts at 24 + 5 + 40 + 5 = 74.
    EXPECT_EQ(left(up), left(down) + 24 + 5 + 40 + 5);
    EXPECT_EQ(value.kind, "value");
    EXPECT_EQ(value.appearance, "live-text");
    EXPECT_EQ(value.text, "120");

    h.press("metronome.tempo.down");
    h.press("metronome.tempo.up");
    auto texts = h.take_texts();
    // The pointer enters the button before it presses, so the help text comes ahead of the first
    // action.
    EXPECT_EQ(texts.front(), "Enter(\"Tempo help\")");
    // Hover texts depend on the pointer's path, so only the metronome's own messages are kept for
    // the exact comparison.
    std::erase_if(texts, [](const std::string& t) { return !t.starts_with("Metronome"); });
    EXPECT_EQ(texts, (std::vector<std::string>{"Metronome(Tempo(-1))", "Metronome(Tempo(1))"}));
}

// The beat counts from 1. An empty lit means that no beat is current: the text then shows a dash
// and no dot is filled, even though the third row passes beat 2.
TEST_F(MetronomeViews, BeatIndicatorTextAndFills) {
    struct Case {
        uint32_t beats, beat;
        std::optional<bool> lit;
        const char* text;
        std::optional<float> filled_alpha;  // of the current beat's dot
    };
    const Case cases[] = {
        {4, 2, true, "2/4", 1.0f},
        {4, 2, false, "2/4", 0.45f},
        {4, 2, std::nullopt, "-/4", std::nullopt},
        {0, 0, std::nullopt, "-/0", std::nullopt},
    };
    for (const auto& c : cases) {
        Harness h([&] { return beat_dots(c.beats, c.beat, c.lit); });
        const auto indicator = h.component("metronome.beats.indicator");
        EXPECT_EQ(indicator.text, c.text);
        EXPECT_EQ(indicator.bounds[3], 13);
        std::vector<PaintRecord> dots;
        // Only quads count as dots. The count must equal the number of beats, so a background quad
        // behind the indicator would also fail here.
        for (auto& r : h.paint())
            if (r.kind == PaintRecord::Kind::Quad) dots.push_back(r);
        // With 0 beats the list is empty and the loop below does not run, which makes the text and
        // the height the only checks for that row.
        ASSERT_EQ(dots.size(), c.beats) << c.text;
        for (size_t i = 0; i < dots.size(); ++i) {
            // The first beat of the bar has the larger dot. Its radius is half its size, 5.5 for
            // 11 and 4 for 8, which makes both sizes full circles.
            const float size = i == 0 ? 11 : 8;
            EXPECT_EQ(dots[i].bounds.width, size);
            EXPECT_EQ(dots[i].quad.border.width, 1.2f);
            EXPECT_EQ(dots[i].quad.border.radius.top_left, size / 2);
            // Beats start at 1 and dots at 0, so beat 2 is the dot with index 1.
            const bool current = c.filled_alpha && i + 1 == c.beat;
            if (current) {
                EXPECT_EQ(dots[i].color, ACCENT.with_alpha(*c.filled_alpha)) << c.text;
            } else {
                // An unfilled dot is transparent inside and is seen only by its grey outline.
                EXPECT_EQ(dots[i].color.a, 0) << c.text << " dot " << i;
                EXPECT_EQ(dots[i].quad.border.color, (Color{0.53f, 0.59f, 0.61f, 0.6f}));
            }
        }
        if (dots.size() > 1) {
            EXPECT_EQ(dots[1].bounds.x, dots[0].bounds.x + 11 + 6);
        }
    }
}

TEST_F(MetronomeViews, ChoiceRowSharesTheWidthAndMarksTheChosenOne) {
    using ::metronome::Subdivision;
    // The view's lambda captures this vector by reference, so it is declared before the harness
    // and outlives it.
    const std::vector<Choice> choices{{"None", false, action::Subdivision{Subdivision::None}},
                                      {"Eighths", true, action::Subdivision{Subdivision::Eighths}},
                                      {"Triplets", false, action::Subdivision{Subdivision::Triplets}},
                                      {"Sixteenths", false, action::Subdivision{Subdivision::Sixteenths}}};
    Harness h([&] {
        return norve_gui::Element<ui::Message>(
            choice_row(choices, "subdivision", help::Control::Subdivision, norve_gui::Row<ui::Message>().spacing(4))
                .width(norve_gui::Length::fixed(300)));
    });
    float first_width = 0;
    for (const auto& c : choices) {
        const auto button = h.component("metronome.subdivision." + c.label);
        // The first button's width is the reference for the others; the exact share is checked
        // after the loop.
        if (first_width == 0) first_width = width(button);
        EXPECT_EQ(width(button), first_width) << c.label;
        EXPECT_EQ(button.text, c.label);
    }
    // Three gaps of 4 leave 288 of the 300 points, so each of the four buttons gets 72.
    EXPECT_NEAR(first_width, (300 - 3 * 4) / 4.0f, 0.01f);
    // Only the chosen button has the accent outline.
    int accented = 0;
    for (auto& r : h.paint())
        if (r.kind == PaintRecord::Kind::Quad && r.quad.border.color == ACCENT) ++accented;
    EXPECT_EQ(accented, 1);
    h.press("metronome.subdivision.Triplets");
    // The press also sends hover texts, so the test looks for the action among them instead of
    // comparing the whole list.
    const auto texts = h.take_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Metronome(Subdivision(Triplets))"), texts.end());
}

// The caption column keeps its 68 points without any text, so values in rows with and without a
// caption line up. With the gap of 10 and half of the 40-wide value, the middle lies at 98.
TEST_F(MetronomeViews, EmptyCaptionStillTakesItsWidth) {
    Harness h([] { return line("", readout("beats", "4", 40)); });
    const auto value = h.component("metronome.beats.value");
    EXPECT_FLOAT_EQ(middle(value), 68 + 10 + 20);
    EXPECT_EQ(value.text, "4");
}

}  // namespace

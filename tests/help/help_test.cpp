// The footer's help texts, copied here as the user reads them.
#include "help.hpp"

#include <gtest/gtest.h>

namespace {

// Adjacent literals are joined with nothing between them, so the space that ends a line is part of
// the text.
constexpr std::string_view DEFAULT =
    "Drag a knob · Shift for fine adjustment · Alt-drag for stereo width · Right-click to reset · "
    "Alt-right-click to clear width";
constexpr std::string_view TILT = "Microphone angle relative to the speaker direction. Increase for a fuller tone.";
constexpr std::string_view EFFECT_CHOICE =
    "Choose the effect in this slot. None leaves the slot empty; bypass keeps an effect's settings.";
constexpr std::string_view COMP_TIME =
    "Increase for slower \"pumping\" compression. Decrease for faster compression which controls sharp transients.";
constexpr std::string_view ENABLED = "Toggle the button off to bypass the pedal.";
constexpr std::string_view MIX = "The amount of the pedal's output to blend with the unaltered guitar signal.";
constexpr std::string_view PREAMP_DRIVE =
    "The amount of distortion in the pre amp stage (a.k.a. amp gain). The plugin adjusts the output level to "
    "compensate.";
constexpr std::string_view STAGE =
    "The number of pre amp tubes. Each tube is voiced differently and can bring out more low end or tighter "
    "distortion. 5.1 adds a cold bias.";
constexpr std::string_view MODE = "Blend tone stack circuits: 1 low mids scoop · 2 emphasized upper mids · 3 bright scoop.";
constexpr std::string_view GREEN_DRIVE = "The amount of overdrive added to the signal.";

// Looks up texts by parameter id. An id without a text of its own gets the default text, not an
// empty one, so the footer has something to show for any of these ids.
TEST(HelpTest, ParameterTexts) {
    struct Case {
        uint32_t id;
        std::string_view text;
    };
    // The ids picked sit at the edges of their ranges. Cabinet rows start at 200 for one path and
    // 300 for the other, with 206 the last that has a text. Pedal slots are 100 apart: 1000 and
    // 1700 give the same effect choice text, and 1800 is already past the last slot.
    const Case cases[] = {
        {0, "The guitar signal level. Set it so a light strum peaks about one third of the way up the input meter "
            "with a single coil, about two thirds with a humbucker."},
        {12, "Link the right path to the left: both use the left cabinet, microphone and placement."},
        {114, "The duration of the reverberation."},
        {200, "The number of speakers and speaker diameter. 4×12: four speakers in a grid, each 12 inches in "
              "diameter."},
        // Without a text of their own: Oversampling, a Spread twin, past the cabinet rows, past the pedals.
        {11, DEFAULT},
        {57, DEFAULT},
        {207, DEFAULT},
        {1015, DEFAULT},
        {1800, DEFAULT},
        // Both cabinet paths share the rows.
        {206, TILT},
        {306, TILT},
        {1000, EFFECT_CHOICE},
        {1700, EFFECT_CHOICE},
        {1041, COMP_TIME},
        {1064, ENABLED},
        {1072, MIX},
        {1010, GREEN_DRIVE},
        {1761, "The frequency at which the signal is boosted or cut."},
    };
    for (const auto& c : cases) EXPECT_EQ(help::parameter(c.id), c.text) << c.id;
    // The pedal lookup takes the full parameter id, not an offset within the slot.
    EXPECT_EQ(help::pedal(1041), COMP_TIME);
    EXPECT_EQ(help::default_text(), DEFAULT);
}

// A knob's text is its parameter's text, with the sentence on dragging added only where a stereo
// width goes with it: 100 and 111 have one, while 103, 112 and 1010 come back unchanged.
TEST(HelpTest, KnobsWithAWidthTwinSayHowToDragIt) {
    EXPECT_EQ(help::knob(100), std::string(PREAMP_DRIVE) + " Alt-drag for stereo width.");
    EXPECT_EQ(help::knob(111), std::string(help::parameter(111)) + " Alt-drag for stereo width.");
    EXPECT_EQ(help::knob(103), STAGE);
    EXPECT_EQ(help::knob(112), MODE);
    EXPECT_EQ(help::knob(1010), GREEN_DRIVE);
    // Texts handed out twice are the same storage: built once, nothing allocated per lookup.
    EXPECT_EQ(help::knob(100).data(), help::knob(100).data());
}

// The slot index counts from 0 and the sentence from 1, so index 7 reads as slot 8. Effect 0 means
// an empty slot, and effects 6 and 9 share the name Boost. For imports, 0 has a sentence of its
// own and 1 takes the singular.
TEST(HelpTest, SlotDotsAndImportSentences) {
    EXPECT_EQ(help::slot(0, 0), "Slot 1: empty. Show it with its neighbours.");
    EXPECT_EQ(help::slot(7, 6), "Slot 8: Boost. Show it with its neighbours.");
    EXPECT_EQ(help::slot(3, 9), "Slot 4: Boost. Show it with its neighbours.");
    EXPECT_EQ(help::slot(2, 3), "Slot 3: Rodent. Show it with its neighbours.");
    EXPECT_EQ(help::imported(0), "No 1.3 presets to import.");
    EXPECT_EQ(help::imported(1), "Imported 1 preset from 1.3.");
    EXPECT_EQ(help::imported(2), "Imported 2 presets from 1.3.");
}

// Control texts are matched character for character, including the typographic minus sign in the
// tempo text, which is not an ASCII hyphen.
TEST(HelpTest, ControlTextsFollowTheCabinetRows) {
    EXPECT_EQ(help::text(help::Control::AmpTab), "Show the amplifier: pre amp, tone stack, power amp and reverb.");
    EXPECT_EQ(help::text(help::Control::Tempo),
              "Tempo in beats per minute, 30 to 300: click the number to type one, or use − and + or scroll.");
    EXPECT_EQ(help::text(help::Control::CopyDiagnostics),
              "Copy this installation's version, system and host for a support request.");
}

}  // namespace

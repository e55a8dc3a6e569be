// Tuner preferences file: accepted forms, everything that falls back to the defaults, the
// exact text written and the message of a failed save.
#include "tuner/preferences.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using tuner::Preferences;

using test_support::TempFolder;

// A parse result is compared as a whole, so each row also checks the member its text leaves out:
// `{"mute": true}` must still give a reference of 440.
TEST(TunerPreferences, ParsesObjectsAndPairs) {
    struct Case {
        const char* text;
        Preferences expected;
    };
    // A reference outside 425 to 455 is pulled to the nearer end, so 500 gives 455 and 100 gives
    // 425. The value 1e-300 becomes 0 in single precision, which is still finite and so ends at
    // 425 rather than at the default. A member of the wrong type spoils the whole text: with a
    // null reference the valid `mute` of true is dropped too.
    const Case cases[] = {
        {R"({"reference": 432.0, "mute": true})", {432.0f, true}},
        {R"({"mute": true})", {440.0f, true}},
        {R"({"reference": 500})", {455.0f, false}},
        {R"({"reference": 100, "mute": false})", {425.0f, false}},
        {R"([430, true])", {430.0f, true}},
        {R"({"mute": false, "reference": 441.5, "colour": [1, {"a": 2}]})", {441.5f, false}},
        {" \n{}\n ", {440.0f, false}},
        {R"({"reference": 1e308})", {440.0f, false}},   // beyond single precision: not finite
        {R"({"reference": -1e300})", {440.0f, false}},
        {R"({"reference": 1e-300})", {425.0f, false}},
        {R"({"reference": 18446744073709551616})", {455.0f, false}},
        // Everything below gives the defaults.
        {R"({"reference": 432, "reference": 433})", {}},
        {R"({"mute": true, "mute": true})", {}},
        {R"({"reference": "432"})", {}},
        {R"({"mute": 1})", {}},
        {R"({"reference": null, "mute": true})", {}},
        {R"({"reference": 432} x)", {}},
        {R"({"reference": 432}{})", {}},
        {R"([430])", {}},
        {R"([430, true, 1])", {}},
        {R"([true, 430])", {}},
        {R"(432)", {}},
        {R"("text")", {}},
        {R"({"reference": 432,})", {}},
        {R"({"reference": NaN})", {}},
        {R"({"reference": 43)", {}},
        {"", {}},
        {"not json", {}},
    };
    // The text is added to the failure message because the rows share one line, and EXPECT lets
    // the remaining rows run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(Preferences::parse(c.text), c.expected) << c.text;
}

TEST(TunerPreferences, HostileInputGivesTheDefaults) {
    // Nothing closes these brackets, so the parser meets 100000 open levels and then the end of
    // the text. It has to return normally, whatever it does for each level.
    EXPECT_EQ(Preferences::parse(std::string(100000, '[')), Preferences{});
    // Here the nesting is balanced, so the text can't be turned down for ending early; it still
    // isn't a number and a bool.
    EXPECT_EQ(Preferences::parse(std::string(100000, '[') + std::string(100000, ']')), Preferences{});
    // The byte FF can't occur in UTF-8. The valid `mute` ahead of it must be discarded as well.
    EXPECT_EQ(Preferences::parse("{\"mute\": true, \"x\": \"\xFF\"}"), Preferences{});
    // The object takes 14 characters and the explicit length of 15 keeps the zero byte after it.
    // Without the length the string would stop at that byte and hold a valid object with mute on.
    EXPECT_EQ(Preferences::parse(std::string("{\"mute\": true}\0", 15)), Preferences{});
}

TEST(TunerPreferences, BrokenFilesLoadTheDefaults) {
    TempFolder folder;
    const auto file = folder.path() / "Quorva Amp Pro tuner.json";
    EXPECT_EQ(Preferences::load(folder.path()), Preferences{});  // missing
    EXPECT_EQ(Preferences::load(folder.path() / "nowhere"), Preferences{});
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // load. Opening it also empties the file, so each text replaces the one before.
    std::ofstream(file) << "";
    EXPECT_EQ(Preferences::load(folder.path()), Preferences{});
    std::ofstream(file) << "{\"reference\": 43";  // truncated
    EXPECT_EQ(Preferences::load(folder.path()), Preferences{});
    // C3 starts a two-byte sequence, but 28 is a plain "(" and can't continue it. The rest is a
    // complete object with values other than the defaults, so keeping any of it would show.
    std::ofstream(file) << "{\"reference\": 430, \"mute\": true, \"note\": \"\xC3\x28\"}";  // not UTF-8
    EXPECT_EQ(Preferences::load(folder.path()), Preferences{});
    fs::remove(file);
    // A folder now has the file's name: the path exists but has no text to read. The file must be
    // removed first, since a folder can't be created over it.
    fs::create_directory(file);
    EXPECT_EQ(Preferences::load(folder.path()), Preferences{});
}

TEST(TunerPreferences, SaveWritesThePrettyTextAndReadsBack) {
    struct Case {
        Preferences value;
        const char* text;
    };
    // The texts fix the member order, the two-space indent and the missing final newline. 441.1f
    // is really about 441.100006, so its row demands the short decimal, which must still read back
    // as the same float.
    const Case cases[] = {
        {{440.0f, false}, "{\n  \"reference\": 440.0,\n  \"mute\": false\n}"},
        {{432.5f, true}, "{\n  \"reference\": 432.5,\n  \"mute\": true\n}"},
        {{441.1f, false}, "{\n  \"reference\": 441.1,\n  \"mute\": false\n}"},
    };
    TempFolder folder;
    // Neither folder exists yet, so the first save has to create both levels; the later saves find
    // them in place.
    const auto maker = folder.path() / "Library" / "Kestrune DSP";
    for (const auto& c : cases) {
        ASSERT_EQ(c.value.save(maker), std::nullopt);
        EXPECT_EQ(test_support::read_text(maker / "Quorva Amp Pro tuner.json"), c.text);
        EXPECT_EQ(Preferences::load(maker), c.value);
    }
    // Rewritten in place: a longer old text leaves nothing behind.
    std::ofstream(maker / "Quorva Amp Pro tuner.json") << std::string(500, ' ');
    // Default preferences hold the values of the first row, 440 and unmuted, hence the comparison
    // with its text.
    ASSERT_EQ(Preferences{}.save(maker), std::nullopt);
    EXPECT_EQ(test_support::read_text(maker / "Quorva Amp Pro tuner.json"), cases[0].text);
}

TEST(TunerPreferences, FailedSaveNamesTheFolderOrFileAndTheReason) {
    TempFolder folder;
    std::ofstream(folder.path() / "file") << "x";
    // A regular file stands where a parent folder is needed, so the folder can't be made and the
    // message names the folder that was asked for.
    EXPECT_EQ(Preferences{}.save(folder.path() / "file" / "sub"),
              "The tuner settings could not be saved: " + (folder.path() / "file/sub").string() + ": Not a directory");
    // This time the folder is fine but a directory occupies the file's own name, so the message
    // names the file instead.
    fs::create_directories(folder.path() / "maker" / "Quorva Amp Pro tuner.json");
    EXPECT_EQ(Preferences{}.save(folder.path() / "maker"), "The tuner settings could not be saved: " +
                                                               (folder.path() / "maker/Quorva Amp Pro tuner.json").string() +
                                                               ": Is a directory");
}

}  // namespace

// "metronome.cfg": line parsing and clamping, hostile or broken files, and the replacing write.
#include "metronome/settings.hpp"
#include "user/settings_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

#include <unistd.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using metronome::Settings;
using metronome::Subdivision;

using test_support::TempFolder;

TEST(MetronomeSettings, ParsesLinesAndClamps) {
    struct Case {
        const char* text;
        Settings expected;
    };
    // The expected fields are tempo, beats, subdivision and volume_db. Two rules meet here: a
    // number outside its range is clamped, while text that is no valid value leaves the field as
    // it was. So beats=9223372036854775807 still fits 64 bits and becomes 12, but the 20-digit
    // tempo does not fit and keeps 120. Keys and subdivision names are case-sensitive.
    const Case cases[] = {
        {"tempo=90\nbeats=3\nsubdivision=Triplets\nvolume_db=-20\n", {90, 3, Subdivision::Triplets, -20}},
        {"tempo=999\nbeats=0\nvolume_db=6\nsubdivision=Quarter\n", {300, 1, Subdivision::None, 0}},
        {"", {}},
        {"tempo=90", {90, 4, Subdivision::None, -12}},  // no final newline
        {"tempo=-5\nbeats=-7\nvolume_db=-100\n", {30, 1, Subdivision::None, -36}},
        {"  tempo =  95 \r\nbeats\t=\t7\r\nsubdivision = 16ths\r\n", {95, 7, Subdivision::Sixteenths, -12}},
        {"\xC2\xA0tempo\xE2\x80\x83=\xE3\x80\x80" "100\xC2\x85\n", {100, 4, Subdivision::None, -12}},  // Unicode white space
        {"TEMPO=90\nTempo=91\nsubdivision=8THS\nsubdivision=8ths\n", {120, 4, Subdivision::Eighths, -12}},
        {"tempo=90\ntempo=100\n", {100, 4, Subdivision::None, -12}},  // later lines win
        {"tempo=100\ntempo=abc\ntempo=\ntempo=1.5e2\n", {100, 4, Subdivision::None, -12}},
        {"tempo=+150\nbeats=+-3\nvolume_db=--3\n", {150, 4, Subdivision::None, -12}},
        {"tempo=99999999999999999999\nbeats=9223372036854775807\nvolume_db=-9223372036854775808\n",
         {120, 12, Subdivision::None, -36}},
        {"tempo=0x10\nbeats = 5 6\nvolume_db=-3 dB\n", {120, 4, Subdivision::None, -12}},
        {"garbage line\n=5\ntempo==90\nbeats=2=3\nsubdivision=None\n", {120, 4, Subdivision::None, -12}},
        {"volume_db=-0\nsubdivision= Triplets \n", {120, 4, Subdivision::Triplets, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::parse(c.text), c.expected) << c.text;
}

TEST(MetronomeSettings, BrokenFilesLoadTheDefaults) {
    TempFolder folder;
    const auto file = folder.path() / "metronome.cfg";
    EXPECT_EQ(Settings::load(file), Settings{});  // missing
    test_support::write_text(file, "");
    EXPECT_EQ(Settings::load(file), Settings{});
    test_support::write_text(file, "tempo=90\nbeats=3\nsubdiv");  // truncated: the complete lines still count
    EXPECT_EQ(Settings::load(file), (Settings{90, 3, Subdivision::None, -12}));
    test_support::write_text(file, "tempo=90\n\xFF\xFE\n");  // not UTF-8: not read at all
    EXPECT_EQ(Settings::load(file), Settings{});
    // The valid last line makes the limit visible: if the oversized file were read through, the
    // tempo would be 90 instead of the default.
    test_support::write_text(file, std::string(settings_file::MAX_BYTES + 1, '\n') + "tempo=90\n");
    EXPECT_EQ(Settings::load(file), Settings{});
    // The file has to go first, because a directory cannot be created over an existing regular
    // file.
    fs::remove(file);
    fs::create_directory(file);  // a folder in its place
    EXPECT_EQ(Settings::load(file), Settings{});
    // This device never reports an end of file, so the load has to stop by itself; a reader that
    // waits for the end would hang here.
    EXPECT_EQ(Settings::load("/dev/zero"), Settings{});
}

TEST(MetronomeSettings, RandomBytesNeverEscapeTheRanges) {
    // With a fixed seed the generator gives the same sequence on each run, so a failing text can
    // be reproduced.
    std::mt19937 random(11);
    // The characters come from the format's own keys, names and digits, so random text gets closer
    // to real lines than plain random bytes would. The last three bytes add pieces of invalid
    // UTF-8.
    const std::string alphabet = "tempobeatsubdivisionvolume_db=0123456789-+ \n\r\t8thsNoneTriplets\xC2\xA0\xFF";
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 80, ' ');
        for (auto& ch : text) ch = alphabet[random() % alphabet.size()];
        const auto s = Settings::parse(text);
        // ASSERT ends the test at the first bad text instead of reporting up to 2000 of them.
        ASSERT_TRUE(s.tempo >= 30 && s.tempo <= 300 && s.beats >= 1 && s.beats <= 12 && s.volume_db >= -36 &&
                    s.volume_db <= 0 && uint32_t(s.subdivision) <= 3)
            << text;
    }
}

TEST(MetronomeSettings, SaveWritesFourLinesAndCreatesFolders) {
    TempFolder folder;
    const auto file = folder.path() / "a" / "b" / "metronome.cfg";
    const Settings s{96, 7, Subdivision::Eighths, -3};
    // The result of save is true on failure, so success is checked with ASSERT_FALSE here and
    // failure with EXPECT_TRUE in the next test.
    ASSERT_FALSE(s.save(file));
    EXPECT_EQ(test_support::read_text(file), "tempo=96\nbeats=7\nsubdivision=8ths\nvolume_db=-3\n");
    // A count of exactly one entry shows that no temporary file stays behind after the write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "a" / "b"), fs::directory_iterator()), 1);
    EXPECT_EQ(Settings::load(file), s);
    // Covers the three subdivision names the first save did not use, together with the lower ends
    // of tempo and volume and the upper end of beats.
    for (auto sub : {Subdivision::None, Subdivision::Triplets, Subdivision::Sixteenths}) {
        const Settings t{30, 12, sub, -36};
        ASSERT_FALSE(t.save(file));
        EXPECT_EQ(Settings::load(file), t);
    }
}

TEST(MetronomeSettings, FailedSaveKeepsWhatWasThere) {
    TempFolder folder;
    // A folder in the file's place cannot be replaced, and nothing is left beside it.
    const auto blocked = folder.path() / "blocked" / "metronome.cfg";
    // The nested folder makes the blocking directory non-empty, and its survival shows that the
    // failed save did not clear the way by deleting what was there.
    fs::create_directories(blocked / "inside");
    EXPECT_TRUE(Settings{}.save(blocked));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "blocked"), fs::directory_iterator()), 1);
    // A file where a parent folder should be.
    test_support::write_text(folder.path() / "plain", "x");
    // The parent is a regular file, so neither the folder nor the file below it can be created,
    // and save has to report that.
    EXPECT_TRUE(Settings{}.save(folder.path() / "plain" / "metronome.cfg"));
}

TEST(MetronomeSettings, PathLiesInTheStandaloneSettingsFolder) {
    // Without a base folder there is no path at all, rather than a relative one that would depend
    // on the working directory.
    EXPECT_EQ(metronome::settings_path(std::nullopt), std::nullopt);
    EXPECT_EQ(metronome::settings_path(fs::path("/home/ada/.local/share")),
              fs::path("/home/ada/.local/share/Application Support/Kestrune DSP/Quorva Amp Pro/metronome.cfg"));
}

TEST(MetronomeSettings, AMetronomeStartsFromTheFile) {
    TempFolder folder;
    const auto file = folder.path() / "metronome.cfg";
    test_support::write_text(file, "tempo=200\nbeats=12\nsubdivision=16ths\nvolume_db=-30\n");
    auto m = metronome::Metronome::create();
    Settings::load(file).apply_to(*m);
    // Reads the values back out of the metronome, so this covers both directions: apply_to writing
    // its fields and of collecting them.
    EXPECT_EQ(Settings::of(*m), (Settings{200, 12, Subdivision::Sixteenths, -30}));
}

TEST(MetronomeSettings, AppliedSettingsAreClampedToTheMetronomesRanges) {
    struct Case { Settings given, taken; };
    // These settings are built in code and never pass through parse, so apply_to has to clamp by
    // itself. Subdivision(7) matches no named value and ends on the highest one, Sixteenths.
    const Case cases[] = {
        {{10, 0, Subdivision(7), -90}, {30, 1, Subdivision::Sixteenths, -36}},
        {{999, 99, Subdivision::Triplets, 6}, {300, 12, Subdivision::Triplets, 0}},
    };
    for (const auto& c : cases) {
        auto m = metronome::Metronome::create();
        c.given.apply_to(*m);
        EXPECT_EQ(Settings::of(*m), c.taken) << c.given.tempo;
    }
}

}  // namespace

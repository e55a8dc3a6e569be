// standalone.cfg: what the host remembers survives a save and a load, through a link too;
// whatever else is found under that name gives the defaults and a warning, never a stop; a
// failed save leaves the previous file as it was.
#include "build_settings.hpp"
#include "norve/standalone/settings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib.hpp"
#include "metronome/settings.hpp"
#include "presets.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace norve_standalone;
namespace fs = std::filesystem;
using test_support::TempFolder;

Options remembered() {
    Options o;
    o.driver = Driver::Alsa;
    o.input = "USB Audio = Line: 1";  // "=" and ":" inside a value
    o.output = "system";
    o.input_channels = 4;
    o.output_channels = 2;
    o.sample_rate = 44100;
    o.buffer = 256;
    o.input_route = 5;
    o.midi_input = "Keys";
    o.midi_channel = 10;
    return o;
}

TEST(StandaloneSettings, RoundTripKeepsTheRememberedChoicesOnly) {
    TempFolder temp;
    const fs::path file = temp / "a" / "b" / settings::FILE_NAME;  // folders made on save
    Options o = remembered();
    o.headless = true;       // a mode of one run, never remembered
    o.state = "/tmp/x.state";
    ASSERT_EQ(settings::save(file, o), std::nullopt);
    const auto loaded = settings::load(file);
    EXPECT_EQ(loaded.options, remembered());
    EXPECT_EQ(loaded.warning, std::nullopt);
    EXPECT_EQ(test_support::read_text(file).find("headless"), std::string::npos);
}

TEST(StandaloneSettings, FolderSitsBesideTheOtherApplicationSettings) {
    EXPECT_EQ(settings::folder(fs::path("/home/u/.local/share"), "Kestrune DSP", "Quorva Amp Pro"),
              fs::path("/home/u/.local/share/Application Support/Kestrune DSP/Quorva Amp Pro"));
    EXPECT_EQ(settings::folder(fs::path("/data"), "A/B", "C"), fs::path("/data/Application Support/A-B/C"));
    EXPECT_EQ(settings::folder(std::nullopt, "A", "B"), std::nullopt);
    // The program's metronome settings live in the same folder.
    const auto metronome_file = metronome::settings_path(fs::path("/home/u"));
    ASSERT_TRUE(metronome_file.has_value());
    EXPECT_EQ(metronome_file->parent_path(),
              settings::folder(fs::path("/home/u"), quorva_plugin_class().descriptor.vendor, build_settings::PRODUCT));
    EXPECT_EQ(settings::folder(fs::path("/home/u"), "..", "B"), std::nullopt);
}

TEST(StandaloneSettings, DamagedLinesAreSkippedWithAWarning) {
    struct Case { std::string text; Options expected; std::optional<size_t> bad_line; };
    Options buffer;
    buffer.buffer = 512;
    Options crlf;
    crlf.output = "out";
    crlf.buffer = 512;
    const Case cases[] = {
        {"buffer=512\n", buffer, std::nullopt},
        {"\nbuffer=512\n\n", buffer, std::nullopt},
        {"output=out\r\nbuffer=512\r\n", crlf, std::nullopt},
        {"buffer=512\nbuffer=lots\n", buffer, 2},   // the good line still counts
        {"volume=3\nbuffer=512\n", buffer, 1},       // not one of ours
        {"headless=true\nbuffer=512", buffer, 1},    // not something the file keeps
        {"buffer\nbuffer=512", buffer, 1},
        {"sample-rate=12\nbuffer=512", buffer, 1},   // out of range
        {"output=a\rb\nbuffer=512", buffer, 1},      // a value the writer could not write back
    };
    for (const auto& c : cases) {
        const auto loaded = settings::parse(c.text, "cfg");
        EXPECT_EQ(loaded.options, c.expected) << c.text;
        if (c.bad_line)
            EXPECT_EQ(loaded.warning, fmt::format("norve: cfg is damaged at line {}; that line is ignored", *c.bad_line));
        else
            EXPECT_EQ(loaded.warning, std::nullopt) << c.text;
    }
}

TEST(StandaloneSettings, AnythingButASmallTextFileGivesDefaultsAndAWarning) {
    TempFolder temp;
    const fs::path file = temp / settings::FILE_NAME;
    struct Case { const char* name; std::function<void()> make; };
    const Case cases[] = {
        {"not UTF-8", [&] { test_support::write_bytes(file, {'b', 'u', 'f', 'f', 'e', 'r', '=', 0xC3, 0x28}); }},
        {"oversized", [&] { test_support::write_text(file, "buffer=512\n" + std::string(settings::MAX_BYTES, '\n')); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(file); }},
        {"a link to a folder", [&] { fs::create_symlink(temp.path(), file); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(file);
        c.make();
        const auto loaded = settings::load(file);  // a FIFO must not block here
        EXPECT_EQ(loaded.options, Options{}) << c.name;
        ASSERT_TRUE(loaded.warning.has_value()) << c.name;
        EXPECT_TRUE(loaded.warning->starts_with("norve: " + file.string())) << *loaded.warning;
    }
    fs::remove_all(file);
    EXPECT_EQ(settings::load(file), settings::Loaded{}) << "a missing file is simply nothing remembered";
}

// A dotfile manager keeps the file in another folder and links it into place: the start
// reads what the linked file holds, and a save replaces that file, or makes it when it is
// not there yet, and leaves the link.
TEST(StandaloneSettings, ALinkedFileIsReadAndWrittenThroughTheLink) {
    TempFolder temp;
    const fs::path kept = temp / "dotfiles" / "standalone.cfg";
    const fs::path file = temp / "settings" / settings::FILE_NAME;
    test_support::write_text(kept, "input-route=3\nbuffer=512\n");
    fs::create_directories(file.parent_path());
    fs::create_symlink("../dotfiles/standalone.cfg", file);  // relative, as dotfile managers make them

    Options expected;
    expected.input_route = 3;
    expected.buffer = 512;
    EXPECT_EQ(settings::load(file), (settings::Loaded{expected, std::nullopt}));

    Options changed = settings::load(file).options;
    changed.output = "system";
    ASSERT_EQ(settings::save(file, changed), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/standalone.cfg");
    EXPECT_EQ(settings::load(kept).options, changed) << "the linked file holds every choice, the input route too";

    // A link that names nothing (a fresh dotfiles set-up) is nothing remembered yet, and a
    // save makes the file it names; the link stays a link.
    fs::remove(kept);
    EXPECT_EQ(settings::load(file), settings::Loaded{});
    ASSERT_EQ(settings::save(file, changed), std::nullopt);
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/standalone.cfg");
    EXPECT_EQ(settings::load(kept).options, changed);
    EXPECT_EQ(settings::load(file).options, changed);

    // A link into a folder that is not there: the save fails, names the file the link leads
    // to, and makes no folder.
    fs::remove(file);
    fs::create_symlink("../gone/standalone.cfg", file);
    const fs::path behind = fs::canonical(temp.path()) / "gone" / "standalone.cfg";
    EXPECT_EQ(settings::save(file, changed),
              fmt::format("norve: {} could not be saved: No such file or directory", behind.string()));
    EXPECT_FALSE(fs::exists(behind.parent_path()));
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST(StandaloneSettings, FailedSaveLeavesTheOldFile) {
    TempFolder temp;
    const fs::path file = temp / settings::FILE_NAME;
    test_support::write_text(file, "buffer=512\n");
    Options big;
    big.output = std::string(4096, 'x');
    // The save runs in a child under a file size limit far below what it writes.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(settings::save(file, big).has_value() ? 0 : 1);
    }
    EXPECT_EQ(test_support::exit_code(test_support::wait_child(child, "the save under a size limit to end")), 0)
        << "the save reports its failure";
    EXPECT_EQ(test_support::read_text(file), "buffer=512\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(temp.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary is left beside it";
}

}  // namespace

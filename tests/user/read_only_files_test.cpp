// A file the user made read-only stays as it was, whichever of our writers is pointed at it:
// the shared replacing writer, the tools' WAV writer, presets, and the settings files written
// in place or replaced. Each refuses with "<path>: Permission denied" in its own sentence,
// as a copy or a shell redirect refuses, and leaves no temporary behind. The rule holds when
// the tests run as root too, who may write anything: a file without any write permission
// bit is refused all the same.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/render.hpp"
#include "metronome/settings.hpp"
#include "norve/utils/files.hpp"
#include "params.hpp"
#include "presets.hpp"
#include "support/temp_folder.hpp"
#include "tuner/preferences.hpp"
#include "user/interface.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

const std::vector<uint8_t> OLD = {'k', 'e', 'e', 'p'};

struct Writer {
    const char* name;
    std::string file;  // the file it writes in the folder
    // Writes into the folder; the message the user would see, nothing on success.
    std::function<std::optional<std::string>(const fs::path& folder)> write;
};

std::optional<std::string> text_of(const fs::path& file, const std::error_code& error) {
    if (!error) return std::nullopt;
    return file.string() + ": " + error.message();
}

TEST(ReadOnlyFiles, EveryWriterRefusesAndLeavesTheFileAsItWas) {
    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    const Writer writers[] = {
        {"replace_file", "out.bin",
         [&](const fs::path& folder) -> std::optional<std::string> {
             const auto error = norve_utils::files::replace_file(folder / "out.bin", bytes);
             if (!error) return std::nullopt;
             return error->about(folder / "out.bin");
         }},
        {"render::write_stereo", "out.wav",
         [](const fs::path& folder) { return render::write_stereo(folder / "out.wav", 48000, {0.5f}, {0.5f}); }},
        {"presets::Library::write", "Lead.norvepreset",
         [](const fs::path& folder) -> std::optional<std::string> {
             const presets::Library library;
             const auto tree = params::ProParams::create();
             auto written = presets::Library::write(library.state_hash, folder, folder / "Lead.norvepreset", *tree);
             if (auto* message = std::get_if<presets::Message>(&written)) return message->text;
             return std::nullopt;
         }},
        {"tuner::Preferences::save", std::string(tuner::PREFERENCES_FILE),
         [](const fs::path& folder) { return tuner::Preferences{}.save(folder); }},
        {"interface::save", std::string(interface::FILE_NAME),
         [](const fs::path& folder) { return interface::save(folder, 125); }},
        {"metronome::Settings::save", "metronome.cfg",
         [](const fs::path& folder) {
             return text_of(folder / "metronome.cfg", metronome::Settings{}.save(folder / "metronome.cfg"));
         }},
    };
    for (const auto& writer : writers) {
        TempFolder folder;
        const fs::path file = folder / writer.file;
        test_support::write_bytes(file, OLD);
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        const auto message = writer.write(folder.path());
        ASSERT_TRUE(message) << writer.name << " wrote over a read-only file";
        EXPECT_NE(message->find(file.string() + ": Permission denied"), std::string::npos)
            << writer.name << ": " << *message;

        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << writer.name << " replaced the file";
        EXPECT_EQ(after.st_mode & 07777, 0444u) << writer.name;
        EXPECT_EQ(test_support::read_bytes(file), OLD) << writer.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
            << writer.name << " left a file beside it";
    }
}

// The line between what is refused and what is written, for the user running the tests and
// for root: a file the user may write is written, one that nobody may write is refused, and
// the bits of the other classes decide only for those they name.
TEST(ReadOnlyFiles, TheRuleFollowsThePermissionBits) {
    const bool root = ::geteuid() == 0;
    struct Case {
        mode_t mode;
        bool refused;
    };
    const Case cases[] = {
        {0644, false},
        {0600, false},
        {0200, false},  // write-only is writable
        {0444, true},
        {0400, true},
        {0000, true},
        // Only the group or others may write: the owner (we) may not, unless we are root, for
        // whom a write bit anywhere means the file is not read-only.
        {0464, !root},
        {0446, !root},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "out.bin";
        test_support::write_bytes(file, OLD);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const auto refused = norve_utils::files::check_writable(file);
        EXPECT_EQ(refused.has_value(), c.refused) << std::oct << c.mode;
        if (refused) {
            EXPECT_EQ(refused->code, EACCES);
        }
        const auto written = norve_utils::files::replace_file(file, std::vector<uint8_t>{'n'});
        EXPECT_EQ(written.has_value(), c.refused) << std::oct << c.mode;
    }
    TempFolder folder;
    EXPECT_FALSE(norve_utils::files::check_writable(folder / "nothing here"));
}

}  // namespace

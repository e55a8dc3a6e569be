// Per-user folders: one rule for the home folder, the data folder and everything below them.
#include "user/home.hpp"

#include <gtest/gtest.h>

#include "norve/utils/preset_store.hpp"
#include "maintenance/editor_log.hpp"
#include "metronome/settings.hpp"

namespace {

namespace fs = std::filesystem;
namespace folders = norve_utils::user_folders;
using Sources = folders::Sources;

// Every per-user path of every deliverable follows the same HOME and XDG_DATA_HOME, so a
// tool, the editor and the standalone host of one user never look in different places (the
// standalone host's settings folder is checked with the host's tests; it takes the same
// data folder).
TEST(Home, EveryPerUserPathFollowsHomeAndDataVariables) {
    struct Case {
        const char* what;
        Sources sources;
        std::optional<fs::path> home;
        std::optional<fs::path> data;
    };
    const Case cases[] = {
        {"HOME wins over the user database", {"/h/ann", std::nullopt, "/home/ann"}, "/h/ann", "/h/ann/.local/share"},
        {"HOME unset", {std::nullopt, std::nullopt, "/home/ann"}, "/home/ann", "/home/ann/.local/share"},
        {"HOME relative", {"rel/ann", std::nullopt, "/home/ann"}, "/home/ann", "/home/ann/.local/share"},
        {"HOME empty", {"", std::nullopt, "/home/ann"}, "/home/ann", "/home/ann/.local/share"},
        {"XDG_DATA_HOME set", {"/h/ann", "/d/ann", "/home/ann"}, "/h/ann", "/d/ann"},
        {"XDG_DATA_HOME relative", {"/h/ann", "d/ann", "/home/ann"}, "/h/ann", "/h/ann/.local/share"},
        {"XDG_DATA_HOME empty", {"/h/ann", "", "/home/ann"}, "/h/ann", "/h/ann/.local/share"},
        {"XDG_DATA_HOME without any home", {std::nullopt, "/d/ann", std::nullopt}, std::nullopt, "/d/ann"},
        {"nothing", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
    };
    const auto below = [](const std::optional<fs::path>& data, const fs::path& rest) -> std::optional<fs::path> {
        if (!data) return std::nullopt;
        return *data / rest;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folders::home(c.sources), c.home) << c.what;
        EXPECT_EQ(folders::data_folder(c.sources), c.data) << c.what;
        EXPECT_EQ(home::maker_folder(c.sources), below(c.data, "Kestrune DSP")) << c.what;
        const auto data = folders::data_folder(c.sources);
        EXPECT_EQ(norve_utils::preset_store::user_preset_root(data, "Kestrune DSP", "Quorva Amp Pro",
                                                              "Kestrune DSP/Quorva Amp Pro 2"),
                  below(c.data, "Audio/Presets/Kestrune DSP/Quorva Amp Pro 2"))
            << c.what;
        EXPECT_EQ(editor_log::path_in(data), below(c.data, "Logs/Kestrune DSP/Quorva Amp Pro 2.log")) << c.what;
        EXPECT_EQ(metronome::settings_path(data),
                  below(c.data, "Application Support/Kestrune DSP/Quorva Amp Pro/metronome.cfg"))
            << c.what;
    }
}

// The process's own environment goes through the same rule (what the deliverables call).
TEST(Home, TheProcessEnvironmentIsRead) {
    const auto current = Sources::current();
    EXPECT_EQ(folders::home(), folders::home(current));
    EXPECT_EQ(folders::data_folder(), folders::data_folder(current));
    const auto injected = Sources::from([](const char* name) -> const char* {
        return std::string_view(name) == "HOME" ? "/h/bob" : std::string_view(name) == "XDG_DATA_HOME" ? "/d/bob" : nullptr;
    });
    EXPECT_EQ(injected.home_variable, "/h/bob");
    EXPECT_EQ(injected.data_variable, "/d/bob");
    EXPECT_EQ(injected.user_database, current.user_database);
}

}  // namespace

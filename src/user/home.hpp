// The user's real home folder, also inside a sandboxed host whose HOME points into a
// container, and the maker folder that holds the per-user settings files.
//
// The real home folder is the user database's entry for the current user id, else the
// environment's home folder (HOME, or the user database when HOME is unset). On Linux the
// design's "Library" folder is ".local/share" in the same home folder. Nothing here creates
// anything; every call reads the environment afresh. Main-thread code.
#pragma once

#include <filesystem>
#include <optional>

namespace home {

namespace fs = std::filesystem;

// Where the home folders come from; current() asks the process. Tests give their own.
struct Sources {
    std::optional<fs::path> home_variable;  // HOME
    std::optional<fs::path> user_database;  // the current user id's home directory
    static Sources current();

    std::optional<fs::path> environment_home() const;  // HOME, else the user database
    std::optional<fs::path> real_home() const;         // the user database, else the environment
};

inline constexpr const char* LIBRARY = ".local/share";

std::optional<fs::path> home();
std::optional<fs::path> home(const Sources& sources);

// A path below a container's home folder moved to the same place below the real home
// folder; any other path unchanged.
fs::path rehome(const fs::path& path);
fs::path rehome(const fs::path& path, const Sources& sources);

// Real home / Library / "Kestrune DSP"; absent without a home folder.
std::optional<fs::path> maker_folder();
std::optional<fs::path> maker_folder(const Sources& sources);

}  // namespace home

// Where a user's own files live: one rule for every per-user path of every deliverable,
// as Linux programs find them.
//
// The home folder is $HOME when it is set and absolute, else the current user id's entry in
// the user database. The data folder, which stands where the design says "Library", is
// $XDG_DATA_HOME when it is set and absolute, else ".local/share" in the home folder. A
// relative or empty variable counts as unset: it would name a different folder from every
// working directory. Everything below the data folder keeps its designed name (presets in
// "Audio/Presets", the log in "Logs", settings in the maker's folder).
//
// Nothing here creates anything; every call reads the environment afresh. Main-thread code
// (the user database lookup is not meant for the audio thread).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace norve_utils::user_folders {

namespace fs = std::filesystem;

// What the rule reads; current() asks the process, tests give their own.
struct Sources {
    std::optional<std::string> home_variable;  // HOME as set, unchecked
    std::optional<std::string> data_variable;  // XDG_DATA_HOME as set, unchecked
    std::optional<fs::path> user_database;     // the current user id's home directory

    static Sources current();
    // The variables through getenv (a host's injected environment), the user database of
    // the process.
    static Sources from(const std::function<const char*(const char*)>& getenv);
};

inline constexpr const char* DATA_BELOW_HOME = ".local/share";

std::optional<fs::path> home(const Sources& sources);
std::optional<fs::path> data_folder(const Sources& sources);

std::optional<fs::path> home();
std::optional<fs::path> data_folder();

}  // namespace norve_utils::user_folders

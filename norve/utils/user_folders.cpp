/*
 * Finds the user's home and data folders from environment variables, falling back on the system's
 * user database. Sources gathers the inputs once, and home and data_folder then choose among them
 * without reading the environment, so a caller can supply its own lookup through Sources::from.
 */
#include "norve/utils/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace norve_utils::user_folders {

namespace {

std::optional<fs::path> user_database_home() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A lookup can succeed with no entry, so found is checked as well as the result. The strings
    // lie in buffer, and the path copies them before it goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

// A variable names a folder only when it is set and absolute.
std::optional<fs::path> absolute(const std::optional<std::string>& variable) {
    // An empty or relative value, such as "data" or "~/data", counts as unset and lets the next
    // source decide.
    if (!variable || variable->empty() || variable->front() != '/') return std::nullopt;
    return fs::path(*variable);
}

std::optional<std::string> variable(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* value = getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

Sources Sources::current() {
    return from([](const char* name) -> const char* { return std::getenv(name); });
}

Sources Sources::from(const std::function<const char*(const char*)>& getenv) {
    return Sources{variable(getenv, "HOME"), variable(getenv, "XDG_DATA_HOME"), user_database_home()};
}

std::optional<fs::path> home(const Sources& sources) {
    if (auto set = absolute(sources.home_variable)) return set;
    return sources.user_database;
}

std::optional<fs::path> data_folder(const Sources& sources) {
    // This folder is used as it stands; DATA_BELOW_HOME is added only below a home folder.
    if (auto set = absolute(sources.data_variable)) return set;
    const auto folder = home(sources);
    if (!folder) return std::nullopt;
    return *folder / DATA_BELOW_HOME;
}

// The sources are read anew at each call, so a changed variable takes effect at the next one.
std::optional<fs::path> home() { return home(Sources::current()); }
std::optional<fs::path> data_folder() { return data_folder(Sources::current()); }

}  // namespace norve_utils::user_folders

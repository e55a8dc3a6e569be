#include "user/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "build_settings.hpp"
#include "norve/utils/files.hpp"

namespace home {

Sources Sources::current() {
    Sources sources;
    if (const char* variable = std::getenv("HOME")) sources.home_variable = fs::path(variable);
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        sources.user_database = fs::path(found->pw_dir);
    return sources;
}

std::optional<fs::path> Sources::environment_home() const { return home_variable ? home_variable : user_database; }
std::optional<fs::path> Sources::real_home() const { return user_database ? user_database : environment_home(); }

std::optional<fs::path> home() { return home(Sources::current()); }
std::optional<fs::path> home(const Sources& sources) { return sources.real_home(); }

fs::path rehome(const fs::path& path) { return rehome(path, Sources::current()); }

fs::path rehome(const fs::path& path, const Sources& sources) {
    const auto environment = sources.environment_home();
    const auto real = sources.real_home();
    if (!environment || !real) return path;
    if (norve_utils::files::same_components(*environment, *real)) return path;
    const auto rest = norve_utils::files::rest_below(path, *environment);
    if (!rest) return path;
    return rest->empty() ? *real : *real / *rest;
}

std::optional<fs::path> maker_folder() { return maker_folder(Sources::current()); }

std::optional<fs::path> maker_folder(const Sources& sources) {
    const auto real = sources.real_home();
    if (!real) return std::nullopt;
    return *real / LIBRARY / build_settings::VENDOR;
}

}  // namespace home

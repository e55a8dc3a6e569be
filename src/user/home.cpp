#include "user/home.hpp"

#include "build_settings.hpp"

namespace home {

namespace folders = norve_utils::user_folders;

std::optional<fs::path> home() { return folders::home(); }
std::optional<fs::path> home(const Sources& sources) { return folders::home(sources); }

std::optional<fs::path> data_folder() { return folders::data_folder(); }
std::optional<fs::path> data_folder(const Sources& sources) { return folders::data_folder(sources); }

std::optional<fs::path> maker_folder() { return maker_folder(Sources::current()); }

std::optional<fs::path> maker_folder(const Sources& sources) {
    const auto data = home::data_folder(sources);
    if (!data) return std::nullopt;
    return *data / build_settings::VENDOR;
}

}  // namespace home

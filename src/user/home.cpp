/*
 * Appends the vendor folder name to the data folder that the given or current sources yield,
 * passing on its absence.
 */
#include "user/home.hpp"

#include "build_settings.hpp"

namespace home {

std::optional<fs::path> maker_folder() { return maker_folder(Sources::current()); }

std::optional<fs::path> maker_folder(const Sources& sources) {
    const auto data = norve_utils::user_folders::data_folder(sources);
    if (!data) return std::nullopt;
    return *data / build_settings::VENDOR;
}

}  // namespace home

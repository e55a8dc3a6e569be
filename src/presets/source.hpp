// How the tools find a preset's sound by key: the seam between the offline tools and the
// preset library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "params.hpp"

namespace render {

// Sets every parameter value of the preset with this key (as the preset lists print it, or
// as the library writes it) on params; the error text ("Unknown preset {}" followed by the
// available keys, as the lists print them) when no preset has the key. user_folder, when
// given, is the folder of the "user:" presets in place of the library's own.
std::optional<std::string> apply_preset(const std::string& key, params::ProParams& params,
                                        const std::optional<std::filesystem::path>& user_folder = std::nullopt);

}  // namespace render

#include "presets_source.hpp"

#include <fmt/format.h>

namespace render {

std::optional<std::string> apply_preset(const std::string& key, params::ProParams&) {
    // Until the preset library is part of the build, only the initial settings exist.
    return fmt::format("Unknown preset {}\nAvailable presets:\n  init", key);
}

}  // namespace render

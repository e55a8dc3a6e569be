#include "presets/source.hpp"

#include <fmt/format.h>

#include "presets.hpp"

namespace render {

std::optional<std::string> apply_preset(const std::string& key, params::ProParams& params) {
    presets::Library library;
    auto applied = library.apply(key, params);
    auto* message = std::get_if<presets::Message>(&applied);
    if (!message) return std::nullopt;
    std::string keys;
    for (const auto& entry : library.entries()) keys += (keys.empty() ? "" : "\n  ") + entry.key;
    return fmt::format("{}\nAvailable presets:\n  {}", message->text, keys);
}

}  // namespace render

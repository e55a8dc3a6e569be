#include "presets/source.hpp"

#include <fmt/format.h>

#include "presets.hpp"

namespace render {

std::optional<std::string> apply_preset(const std::string& key, params::ProParams& params,
                                        const std::optional<std::filesystem::path>& user_folder) {
    // A factory key needs no library (whose user folder takes a user-database lookup); a
    // refusal still names every key, user presets included.
    if (auto applied = presets::Library::apply_factory(key, params))
        if (!std::get_if<presets::Message>(&*applied)) return std::nullopt;
    presets::Library library;
    if (user_folder) library = presets::Library::with_user_root(std::move(library), *user_folder);
    auto applied = library.apply(key, params);
    auto* message = std::get_if<presets::Message>(&applied);
    if (!message) return std::nullopt;
    std::string keys;
    for (const auto& entry : library.entries()) keys += (keys.empty() ? "" : "\n  ") + library.listed_key(entry);
    return fmt::format("{}\nAvailable presets:\n  {}", message->text, keys);
}

}  // namespace render

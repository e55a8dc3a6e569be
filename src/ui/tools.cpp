#include "ui/tools.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ui {

std::optional<std::string> load_preset_offline(ProUi& editor, std::string_view key, params::ProParams& tree) {
    editor.preset_state.list(*editor.library);
    const std::vector<presets::Entry>& entries = editor.preset_state.entries;
    // Only a key the library itself listed may reach the reader, so a made-up key can never
    // name a file outside the preset folders.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const presets::Entry& e) { return e.key == key; });
    if (found == entries.end()) return fmt::format("Unknown preset {}", key);
    const presets::Entry entry = *found;

    auto state = editor.library->state(entry);
    if (const auto* failed = std::get_if<presets::Message>(&state)) return failed->text;
    const auto& stored = std::get<std::optional<presets::DeserializedState>>(state);

    presets::Tone tone = presets::Library::tone_of(stored, tree);
    for (const auto& [id, value] : tone.values) tree.set_plain(id, value);
    if (stored) tree.load_persist(stored->persisted);
    editor.remember_preset(entry, std::move(tone));
    return std::nullopt;
}

}  // namespace ui

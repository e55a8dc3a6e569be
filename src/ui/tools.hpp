// Operations the standalone tools use to drive an editor without a plug-in host: applying a
// preset straight to a parameter tree. (Stopping and stepping the editor clock are the
// editor's own seek_transition and advance.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui.hpp"

namespace ui {

// Applies the preset of the library key `key` to `tree` and records it as the editor's
// selected, unmodified preset. The key must name an entry of the freshly read list exactly:
// anything else ("user:../..." included) fails with "Unknown preset {key}" before any file
// is read. A preset that cannot be read returns the library's text. The tree is unchanged
// on failure.
std::optional<std::string> load_preset_offline(ProUi& editor, std::string_view key, params::ProParams& tree);

}  // namespace ui

// The stage of a real walkthrough video: the headless editor (editor.hpp) behind the
// renderer's Stage interface. Building it checks the product's artwork first (a video of
// stale artwork would show controls where the layout no longer has them), then opens the
// editor on its own GPU context. Preparing it saves the starting preset when the timeline
// names one and writes "manifest.json", the layouts of the editor's three main views.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "walkthrough.hpp"
#include "walkthrough/editor/editor.hpp"

namespace walkthrough {

// The stage builder of the program's walkthrough word, run in its host module.
std::variant<std::unique_ptr<Stage>, std::string> headless_stage(std::shared_ptr<params::ProParams> params,
                                                                 const std::string& initial_preset, float scale);

// "manifest.json": the layout manifests of the Amp, Pedals and Cabinet views keyed by view
// key, indented; the editor is left on the Amp view.
std::string view_manifests(Editor& editor);

// Saves the current sound as `name` in the folder "preset-library" of `output`, makes that
// library the editor's and selects the saved preset in the editor.
std::optional<std::string> save_starting_preset(Editor& editor, const std::filesystem::path& output, const std::string& name);

}  // namespace walkthrough

// The once-per-process move of user presets from the framework's default folder
// (<presets>/norve/Kestrune DSP/Quorva Amp Pro) into the product's own preset folder
// (<presets>/Kestrune DSP/Quorva Amp Pro 2).
//
// Nothing is ever overwritten: a file whose name already exists in the product folder
// stays where it is, and so does every folder that is not empty afterwards. Symbolic links
// are moved as links and never entered, so the move cannot pull files out of folders that
// merely are linked from the preset folder. Nothing is reported. Main-thread code.
#pragma once

#include <filesystem>

#include "norve/utils/user_folders.hpp"

namespace presets {

namespace fs = std::filesystem;

// Every call may come from a new plug-in instance; only the first in a process acts, and
// a concurrent second caller waits until the move is done.
void adopt_framework_folder();
// The move itself, for the given home folders (no once-flag).
void adopt_framework_folder(const norve_utils::user_folders::Sources& sources);

void move_presets(const fs::path& source, const fs::path& target);
void move_tree(const fs::path& source, const fs::path& target);

}  // namespace presets

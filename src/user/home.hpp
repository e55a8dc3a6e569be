// The maker folder that holds the per-user settings files, in the data folder of the
// framework's one rule for per-user paths (norve/utils/user_folders.hpp):
// the home folder is $HOME when set and absolute, else the user database's; the data folder
// (the design's "Library") is $XDG_DATA_HOME when set and absolute, else ".local/share" in
// the home folder. The preset store, the log, the settings of the standalone host and the
// metronome all use the same rule, so every tool and every deliverable of one user sees
// the same files. A sandbox that wants its own files on Linux sets these variables, and
// they are honoured. Nothing here creates anything; every call reads the environment
// afresh. Main-thread code.
#pragma once

#include <filesystem>
#include <optional>

#include "norve/utils/user_folders.hpp"

namespace home {

namespace fs = std::filesystem;

using Sources = norve_utils::user_folders::Sources;

// Data folder / "Kestrune DSP"; absent without a home folder.
std::optional<fs::path> maker_folder();
std::optional<fs::path> maker_folder(const Sources& sources);

}  // namespace home

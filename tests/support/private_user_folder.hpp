// The deliverables under test (the VST3 bundle, the plug-in library) keep their per-user
// files (the log, the update check's cache, presets) in a temporary folder, never in the real
// user's: unless a test has already put XDG_DATA_HOME in one, HOME and XDG_DATA_HOME point to
// a folder of the test process's own from the first call on. Call it before a deliverable is
// loaded, which finds its log file as it loads. The folder is removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/temp_folder.hpp"

namespace test_support {

inline void use_private_user_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && std::string_view(data).starts_with(std::filesystem::temp_directory_path().string())) return;
    static const TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
}

}  // namespace test_support

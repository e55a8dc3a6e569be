// Every test process keeps the per-user files of what it runs (the log, the update check's
// cache, presets, the standalone host's settings, and what libraries keep in the home: the
// GL driver's shader cache, fontconfig's) in a home of its own, never in the home of whoever
// runs the tests. The test main (support/main.cpp) calls use_private_user_folder() before
// the first test: HOME and the XDG data, config and cache folders then point into a fresh
// temporary folder that is removed when the process ends. A test that needs a home of a
// particular shape sets its own over it (ScopedEnv, or setenv before its threads start).
#pragma once

#include <cstdlib>
#include <filesystem>

#include "support/temp_folder.hpp"

namespace test_support {

inline void use_private_user_folder() {
    // Removed at exit, after the last test and after the threads the tests left parked.
    static const TempFolder home;
    // An X server that asks for a cookie finds it where the real home keeps it.
    const char* real = std::getenv("HOME");
    if (std::getenv("XAUTHORITY") == nullptr && real != nullptr && std::filesystem::exists(std::filesystem::path(real) / ".Xauthority"))
        ::setenv("XAUTHORITY", (std::filesystem::path(real) / ".Xauthority").c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
}

}  // namespace test_support

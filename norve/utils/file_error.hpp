// What the file helpers answer when the system refuses: the operating system's own text and
// errno value, which a command line shows about the path it concerns. Shared by every part of
// the file helpers (files.hpp lists them).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace norve_utils::files {

using Bytes = std::vector<uint8_t>;

struct Error {
    std::string text;  // the operating system's error text
    int code = 0;      // its errno value

    // "<path>: <text>", as a command line names what failed.
    std::string about(const std::filesystem::path& path) const { return path.string() + ": " + text; }
};


// The error of an errno value.
inline Error os_error(int code) { return Error{std::strerror(code), code}; }

}  // namespace norve_utils::files

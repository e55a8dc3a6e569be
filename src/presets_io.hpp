// Reading files found in preset folders. A folder can hold anything a user or another
// program put there (a named pipe, a device node, a link to one): only regular files are
// read, and only up to a size that no preset or 1.3 file comes near.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace presets {

inline constexpr size_t MAX_PRESET_FILE_BYTES = size_t(16) << 20;

// The whole content of a regular file (links to regular files are followed), or none when
// it cannot be opened, is not a regular file or is larger than max_bytes.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             size_t max_bytes = MAX_PRESET_FILE_BYTES);

}  // namespace presets

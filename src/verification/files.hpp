// The file steps the image tools share: folders made with their parents, texts written
// whole. Failures come back as "{path}: {the system's text}".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace verification {

std::optional<std::string> make_directory(const std::filesystem::path& dir);
// Writes the text as the whole file (norve_utils::files::replace_file: a file is replaced
// whole, a link followed, a pipe or device written straight through).
std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace verification

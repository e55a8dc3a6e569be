// The file steps the image tools share: folders made with their parents, texts written
// whole. Failures come back as "{path}: {the system's text}".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace verification {

std::optional<std::string> make_directory(const std::filesystem::path& dir);
// Creates or truncates the file and writes the text.
std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace verification

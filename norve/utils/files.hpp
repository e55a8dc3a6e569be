// File helpers shared by everything that reads or writes settings and presets.
//
// Reads open regular files only (a folder, FIFO or device is refused without blocking)
// and check the size before reading. Replacing writes go to a temporary sibling, created
// exclusively without following links, which is flushed and then renamed over the
// target: a failed or interrupted write never leaves a half-written file under the final
// name. Errors come back as the operating system's text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace norve_utils::files {

using Bytes = std::vector<uint8_t>;

struct Error {
    std::string text;  // the operating system's error text
};

// Whether a read may go through a symbolic link in place of the file itself.
enum class Links : uint8_t { Follow, Refuse };

// The whole file, when it is a regular file of at most max_size bytes.
std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size,
                                             Links links = Links::Follow);

// Writes bytes to a temporary sibling of path and renames it over path.
std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Creates the folder and every missing parent with mode 0777 (before the umask).
std::optional<Error> create_folders(const std::filesystem::path& folder);

// When folder is a component-wise prefix of path (or equal to it): the rest of path,
// which is empty for equal paths. Empty components (a trailing "/") are not counted.
std::optional<std::filesystem::path> rest_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder);
// Component-wise equality ("a/b/" equals "a/b").
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace norve_utils::files

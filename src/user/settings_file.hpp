// Small per-user settings files (tuner preferences, metronome settings): reading them
// safely and writing them back. A settings file is short UTF-8 text; anything else (a
// folder, a device or pipe, a huge file, bytes that are not UTF-8) reads as absent so the
// caller falls back to its defaults. Writers report the operating system's error.
// Editor thread only; these calls block on the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace settings_file {

// Settings files are a few lines; anything larger is not one of ours.
inline constexpr size_t MAX_BYTES = 1 << 20;

// The whole file as text, or nothing when it is missing, not a regular file, larger than
// MAX_BYTES, unreadable or not valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path);

// Creates the folder and its parents (mode 0777 before the umask).
std::error_code create_folders(const std::filesystem::path& folder);

// Writes text over the file in place (created when missing, truncated otherwise). A file we
// may not write, or that nobody may (norve_utils::files::check_writable), is refused.
std::error_code write_in_place(const std::filesystem::path& path, std::string_view text);

// Replaces the file with the text (norve_utils::files::replace_file: a temporary sibling
// renamed over it), so the target always holds either its previous contents or the complete
// new text. A failed write removes the temporary.
std::error_code write_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace settings_file

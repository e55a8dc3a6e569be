// How the preset library names things: the rows of the list (`presets::Entry`) with their
// three key forms, the display cleaning of names and folders, the order of user rows, the
// "user:" key of a file and the preset file extension.
//
// Keys are compared byte for byte: "init", "factory:" + embedded path, "user:" + the path
// relative to the user folder with "/" between components. Everything here is pure and may
// run on any thread except the audio thread (it allocates).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace presets {

enum class EntryKind : uint8_t { Initial = 0, Factory = 1, User = 2 };

inline constexpr std::string_view INIT_KEY = "init";
inline constexpr std::string_view FACTORY_PREFIX = "factory:";
inline constexpr std::string_view USER_PREFIX = "user:";
inline constexpr std::string_view PRESET_EXTENSION = "norvepreset";

// The sort key of a row: (folder lower-cased or none, name lower-cased, path or none).
// None sorts first; texts compare byte by byte, paths component by component.
struct ListingOrder {
    std::optional<std::string> folder;
    std::string name;
    std::optional<std::filesystem::path> path;
    bool operator<(const ListingOrder& other) const;
};

struct Entry {
    std::string key;
    std::string name;
    std::optional<std::string> folder;
    std::optional<std::filesystem::path> path;  // User entries only
    EntryKind kind = EntryKind::Initial;

    ListingOrder listing_order() const;
    bool operator==(const Entry&) const = default;
};

// Cleans a text for display: drops invisible format characters, folds runs of white space
// and control characters into single inner spaces, and shortens to 128 grapheme clusters
// (127 plus "…"). A text of blanks or fillers only gives the empty text.
std::string listed(std::string_view text);

// Full Unicode lower-case mapping (root locale).
std::string lower(std::string_view text);

// Whether a text is empty or all Unicode white space.
bool is_blank(std::string_view text);

// Bytes as UTF-8 text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path's components as the library counts them: repeated separators and inner "." do
// not count, a trailing separator adds nothing.
std::vector<std::filesystem::path> components(const std::filesystem::path& path);

// The rest of path after folder when folder is a component-wise prefix of it.
std::optional<std::filesystem::path> strip_folder(const std::filesystem::path& path,
                                                  const std::filesystem::path& folder);

// "user:" + path relative to the user folder, joined with "/"; a path outside the folder
// keeps every component, the root written "/".
std::string user_key(const std::filesystem::path& user_folder, const std::filesystem::path& path);
// The same with the file names' own bytes where user_key makes them UTF-8 (two names that
// differ only in bytes that are not UTF-8 have one user_key but two of these).
std::string user_key_bytes(const std::filesystem::path& user_folder, const std::filesystem::path& path);

// Gives a path the preset extension: a last extension "norvepreset" in any letter case is
// replaced, anything else is kept and ".norvepreset" appended.
std::filesystem::path preset_file(const std::filesystem::path& path);

// Whether a path's last extension equals ext ignoring ASCII case.
bool has_extension_icase(const std::filesystem::path& path, std::string_view ext);

}  // namespace presets

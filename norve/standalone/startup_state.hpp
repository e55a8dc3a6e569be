// What the plug-in starts with: a state blob file (--state) or a preset (--preset), and
// the preset listing (--list-presets). Presets come from the plug-in's preset store (its
// user folder, or the folder --presets-dir names) and from the factory presets the
// program embeds. Every refusal is one "norve:" line; nothing here touches a device.
// Main thread, before the audio starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norve/shell/shell.hpp"

namespace norve_standalone {

// A preset file compiled into the program, under its path in the factory folder.
struct EmbeddedPreset {
    std::string_view path;
    std::span<const uint8_t> file;
};

// How the program writes preset keys: a prefix before a factory preset's path, one before
// a user preset's path below the user folder, and the key of the plug-in's initial
// settings. The listing prints keys in this form, and --preset takes them with or without
// the prefix, so every word of the program reads the keys that every other prints. Empty
// prefixes list bare paths; an empty initial key has no meaning.
struct PresetKeyForms {
    std::string_view factory_prefix;
    std::string_view user_prefix;
    std::string_view initial;
};

// One line of the listing, both fields in the escaped form of norve/utils/escaped_text.hpp
// (a tab, a line break or a file name that is not UTF-8 cannot break the line), which is
// the form --preset reads.
struct PresetListing {
    std::string key;   // what --preset takes: a prefix and the factory path or the path below the user folder
    std::string name;  // the preset's name, with its folder when it has one
    bool operator==(const PresetListing&) const = default;
};

struct PresetSources {
    std::span<const EmbeddedPreset> factory;
    std::optional<std::filesystem::path> user_folder;  // --presets-dir, else the store's own
    PresetKeyForms keys;
};

std::vector<PresetListing> list_presets(const norve_shell::Shell& shell, const PresetSources& sources);

// The state blob of a preset found by key (with or without its prefix), name or identifier,
// each as the listing prints it or as typed; the initial key gives the plug-in's defaults;
// or the line to print.
std::variant<std::vector<uint8_t>, std::string> preset_blob(const norve_shell::Shell& shell,
                                                             const PresetSources& sources, std::string_view key);

// State files are a few kilobytes; this leaves room for large extra sections.
inline constexpr uint64_t MAX_STATE_BYTES = 16u << 20;

// Why a blob is no state this plug-in can load, as the end of a sentence about the file
// ("is not a state file", "is damaged", "holds the state of another plug-in", ...); none
// when it is one.
std::optional<std::string> state_blob_problem(const norve_shell::Shell& shell, std::span<const uint8_t> bytes);

// The state blob of a file, checked to be this plug-in's; or the line to print.
std::variant<std::vector<uint8_t>, std::string> state_file_blob(const norve_shell::Shell& shell,
                                                                 const std::filesystem::path& file);

// Hands a checked blob to the shell; the line to print when it refuses it.
std::optional<std::string> load_blob(norve_shell::Shell& shell, std::span<const uint8_t> blob, std::string_view what);

}  // namespace norve_standalone

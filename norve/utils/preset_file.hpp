// The preset file: one sound as a short key=value text header followed by a state blob.
//
//   "NVPS" | u32 version 1 | u32 H | H header bytes (UTF-8) | u64 L | L blob bytes
//
// The header has at most the lines uuid, name, category, author, comment, tags and default,
// in that order, each "key=value" ended by a line feed. The writer drops line breaks from
// values and commas from tags, and leaves out a value or tag that is empty once cleaned, so a
// file it wrote reads back and writes again byte for byte. The blob is opaque here: whoever
// reads it checks its plug-in hash. The reader refuses a file only as absence and prints
// nothing; callers word the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norve/core/custom_state.hpp"

namespace norve_utils::preset_file {

using Bytes = norve_core::custom_state::Bytes;

inline constexpr std::string_view PRESET_EXTENSION = "norvepreset";

struct PresetMeta {
    std::string uuid{};
    std::string name{};
    std::string category{};
    std::string author{};
    std::string comment{};
    std::vector<std::string> tags{};
    bool is_default = false;
    bool operator==(const PresetMeta&) const = default;
};

// Appends key=value and a line feed, with every carriage return and line feed dropped
// from the value.
void push_meta_line(std::string& header, std::string_view key, std::string_view value);

Bytes write_preset_file(const PresetMeta& meta, std::span<const uint8_t> blob);

struct Sections {
    PresetMeta meta;
    std::span<const uint8_t> blob;  // a view into the input
};
std::optional<Sections> parse_sections(std::span<const uint8_t> file);

struct PresetFile {
    PresetMeta meta;
    Bytes blob;
};
std::optional<PresetFile> parse_preset_file(std::span<const uint8_t> file);

}  // namespace norve_utils::preset_file

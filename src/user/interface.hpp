// The interface size file "Quorva Amp Pro 2 interface.json" in the maker folder: the
// editor's size in percent as {"size":125}. Accepted sizes are 75, 100, 125 and 150; any
// missing, unreadable or other content reads as the default 100. The file is rewritten in
// place. Main-thread code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "build_settings.hpp"

namespace interface {

inline constexpr std::string_view FILE_NAME = build_settings::INTERFACE_FILE;
inline constexpr uint16_t DEFAULT_SIZE = 100;

struct Saved {
    uint16_t size = DEFAULT_SIZE;
    bool operator==(const Saved&) const = default;
};

// Parses the file's text as Saved: absent for anything but an object with exactly one
// "size" member holding an unsigned 16-bit integer (or an array holding one).
std::optional<Saved> parse(const std::string& text);

uint16_t load(const std::optional<std::filesystem::path>& folder);

// Nothing, or the message the editor shows.
std::optional<std::string> save(const std::filesystem::path& folder, uint16_t percent);

}  // namespace interface

// The 16 factory presets compiled into the program: their embedded paths in list order
// (folder "HB" for humbucker pickups, "SC" for single coils) and the embedded preset files.
// The files are generated at build time from the committed factory table with the
// project's own preset writer, so they always carry this build's plug-in hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace presets {

inline constexpr size_t FACTORY_COUNT = 16;

inline constexpr std::array<std::string_view, FACTORY_COUNT> FACTORY_PATHS = {
    "HB/airy drive.norvepreset",  "HB/compact.norvepreset",      "HB/cookin tubes.norvepreset",
    "HB/hi gain 1.norvepreset",   "HB/hi gain 2.norvepreset",    "HB/over bright.norvepreset",
    "HB/pushing power.norvepreset", "HB/pushing pre.norvepreset", "SC/airy crunch.norvepreset",
    "SC/black sheep.norvepreset", "SC/boxy.norvepreset",         "SC/crispy.norvepreset",
    "SC/mello on edge.norvepreset", "SC/pushing power.norvepreset", "SC/pushing pre.norvepreset",
    "SC/sweet.norvepreset",
};

// The embedded file of factory row i (0-based, list order).
std::span<const uint8_t> factory_file(size_t index);

// The row of an embedded path (exact, case-sensitive), or FACTORY_COUNT.
constexpr size_t factory_index(std::string_view path) {
    for (size_t i = 0; i < FACTORY_COUNT; ++i)
        if (FACTORY_PATHS[i] == path) return i;
    return FACTORY_COUNT;
}

}  // namespace presets

// Built-in vector icons: characters that no font has and that the toolkit draws itself.
// U+E800 is a downward chevron. The text engine lays an icon out like a glyph of
// ICON_FONT with the advance below; renderers fill its outline (or let GlyphRasterizer
// make a coverage mask of it).
#pragma once

#include <optional>
#include <span>

#include "norve/gui/geometry.hpp"

namespace norve_gui::text {

inline constexpr char32_t CHEVRON = 0xE800;

struct Icon {
    float advance = 0;               // em
    std::span<const Point> outline;  // closed polygon, em, relative to the pen on the
                                     // baseline; y grows downwards (above is negative)
};

// The icon drawn for a code point, if it is one.
std::optional<Icon> builtin_icon(char32_t code_point);

}  // namespace norve_gui::text

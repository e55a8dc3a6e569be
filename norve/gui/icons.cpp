// The built-in icons, as polygons in em units.
#include "norve/gui/icons.hpp"

#include <array>

namespace norve_gui::text {

namespace {

// A downward chevron, a stroke of 0.1 em bent at the bottom, within the x-height band so
// that it centres on a line of text like a lower-case letter. Clockwise from the top left.
constexpr std::array<Point, 6> CHEVRON_OUTLINE{{
    {0.12f, -0.50f},
    {0.38f, -0.24f},
    {0.64f, -0.50f},
    {0.71f, -0.43f},
    {0.38f, -0.10f},
    {0.05f, -0.43f},
}};

}  // namespace

std::optional<Icon> builtin_icon(char32_t code_point) {
    if (code_point == CHEVRON) return Icon{0.76f, CHEVRON_OUTLINE};
    return std::nullopt;
}

}  // namespace norve_gui::text

// Widths measured from the editor's fonts: the header's balancing pads and the oversampling
// button's fixed width once per process (after the fonts are loaded), and whether the maker
// mark fits beside a footer text, remembered per UI thread for the last text asked.
#pragma once

#include <array>
#include <string_view>

namespace ui {

inline constexpr std::string_view MAKER_MARK = "KESTRUNE DSP";
// The footer's room for its text, the 8-point gap and the maker mark.
inline constexpr float FOOTER_ROOM = 819;

// Spacers before the tab buttons, the preset bar and the action buttons.
std::array<float, 3> header_gap_pads();
// Whether the maker mark is shown beside this footer text.
bool maker_fits(std::string_view footer);
// The rule maker_fits applies to the two measured widths.
constexpr bool maker_mark_fits(float footer_width, float mark_width) {
    return footer_width + 8 + mark_width <= FOOTER_ROOM;
}
// The oversampling button's width: its widest label plus 16, rounded up.
float oversampling_width();

}  // namespace ui

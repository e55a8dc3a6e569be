// The editor's frame: the header across the top (brand, tabs, preset bar, actions), the view
// of the selected tab beside the utility strip, and the footer. One tree, built the same way
// for the drawing pass and the measuring pass, so the measured layout equals the drawn one.
// `hidden` means the artwork scene paints panels, faces and meters (sizes and ids stay);
// `plain` means no scene is in use and the scope draws itself.
#pragma once

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

Element editor(const ProUi& editor, const Cache& cache, bool hidden, bool plain);
Element header(const ProUi& editor, const Cache& cache);

// The oversampling button's text: the Oversampling choice (0 Auto, 1..3 forced) against the
// running factor the telemetry reports, and whether the button shows lit.
struct OversamplingFace {
    std::string label;
    bool on = false;
};
OversamplingFace oversampling_face(const ProUi& editor, const Cache& cache);

// The top of the shown entry's row in the open preset menu: headings 20 (27 after the
// first, for the rule above), entries 20; none when the key is not listed.
std::optional<float> selected_row_offset(const std::vector<preset_menu::MenuRow>& rows, std::string_view key);

}  // namespace ui

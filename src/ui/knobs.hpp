// Knob cells: every rotary control of the editor (amplifier, cabinet, pedal, gate and level
// knobs) is one cell of the knob, its upper-case name and a live readout, with footer help
// on hover; a row of cells shares one knob-box height so that the names line up. Also the
// hyperlink-looking text button of the settings panel. Pure functions of the editor state
// and the parameter cache, the same for the drawing and the measuring pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

struct KnobSpec {
    std::string_view label;
    uint32_t id = 0;
    bool large = false;
};

// The Input knob while the standalone application has no input device open: it reads OFF
// in the accent colour, takes no drag and opens the settings when pressed.
bool input_off(const ProUi& editor, uint32_t id);

// The readout under a knob: OFF for the Input knob with no input open, "L … R …" with a
// spread arc, "{:+.1} dB" for the two level knobs, the moving face during a carousel move,
// else the plain value with one decimal.
std::string knob_value_text(const ProUi& editor, const Cache& cache, uint32_t id, const widgets::KnobFace& face);

// One cell; `height` is the knob box (48 or 68), `fade` the alpha of name and readout.
Element knob(const ProUi& editor, const Cache& cache, bool hidden, uint32_t id, std::string_view label, float height,
             float fade, bool large);
// A row of cells, 68 high boxes when any knob is large, else 48.
Element knobs_faded(const ProUi& editor, const Cache& cache, bool hidden, const std::vector<KnobSpec>& knobs,
                    float fade);
// A text button that sends Browse(address).
Element link(std::string label, std::string address);

}  // namespace ui

// The cabinet view: the left and right cabinet paths one above the other, each in model form
// (the four cabinet choices, the microphone diagram and its placement sliders) or in
// impulse-response form (the file's name and facts, Browse and Clear, the envelope preview),
// and under them the shape, stereo mix and mode sections. The right path shows the left
// path's values while the paths are linked and is dead in mono output.
#pragma once

#include <string>

#include "ir.hpp"
#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

Element cabinet_view(const ProUi& editor, const Cache& cache, bool hidden);

// The file name of an IR path as shown ("IR not loaded" without a file), decoded lossily.
std::string ir_name(const std::string& path);
// The detail line of an IR's load state.
std::string ir_detail(const ir::LoadState& state);

}  // namespace ui

// The message an editor shows in place of its drawing when the GPU cannot be used: the
// text centred in the window over the editor's background, drawn with cairo straight onto
// the X11 window, wrapped at word boundaries to fit.
#pragma once

#include <string>

#include "norve/gpu/geometry.hpp"

struct _XDisplay;

namespace norve_editor {

void draw_failure_message(_XDisplay* display, unsigned long window, uint32_t width, uint32_t height,
                          const std::string& message, norve_gpu::Color background);

}  // namespace norve_editor

// A frame of the walkthrough video: the editor as drawn now, with what the video shows of the
// user over it: the ripples of recent clicks and the pointer's dot, which turns orange while
// the button is held.
#pragma once

#include <cstdint>
#include <vector>

#include "walkthrough/editor/editor.hpp"

namespace walkthrough {

// The editor's frame: frame_size.bytes() of RGBA, rows top to bottom. Needs the editor's GPU.
std::vector<uint8_t> capture_frame(Editor& editor);

}  // namespace walkthrough

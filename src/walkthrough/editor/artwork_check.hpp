// The artwork check a video run makes before it opens the editor: the baked artwork must
// match the current layout of every product view, or the video would show controls where
// the layout no longer has them.
#pragma once

#include <optional>
#include <string>

namespace walkthrough {

// The first mismatch, as the image tools word it.
std::optional<std::string> check_artwork();

}  // namespace walkthrough

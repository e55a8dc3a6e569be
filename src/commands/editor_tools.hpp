// The commands that draw the editor: the six image words and the walkthrough's video. They
// need the GL and text libraries, which the standalone program maps only with its host module
// (src/entry/standalone_host.hpp), so the command table reaches them through this one entry:
// the program points it at the module, which it loads the first time such a command runs; a
// test points it at the tools linked into it (src/entry/editor_tools.hpp). Unset, the image
// words answer that the tool is not part of the build, and a walkthrough renders its audio
// alone or refuses the video.
#pragma once

#include <string>
#include <string_view>

#include "commands/registry.hpp"

namespace commands {

// The runner of the editor's commands; none until the program or a test sets it.
ToolFn& editor_tools();

// "The {word} tool is not part of this build."
std::string not_in_this_build(std::string_view word);

}  // namespace commands

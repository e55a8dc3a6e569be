// The seam between the standalone program and its host module
// (quorva-amp-pro-standalone-host.so, next to the program), which carries everything that
// maps the windowing, GL and text libraries. It exports two entries: the host, run on the
// program's arguments (without the program's name) and returning the exit status; and the
// editor's commands (src/entry/editor_tools.hpp), run on an invocation the program's
// dispatcher has checked, leaving the tool's error in `result`. The program loads the module
// only to start the host or to run one of those commands.
#pragma once

#include <optional>

#include "commands/registry.hpp"

namespace standalone_host {
inline constexpr const char* MODULE_FILE = "quorva-amp-pro-standalone-host.so";
inline constexpr const char* ENTRY_NAME = "quorva_standalone_host";
using Entry = int (*)(int argc, const char* const* argv);
inline constexpr const char* EDITOR_TOOLS_NAME = "quorva_editor_tool";
using EditorToolsEntry = void (*)(const commands::Invocation* call, std::optional<commands::ToolError>* result);
}  // namespace standalone_host

extern "C" int quorva_standalone_host(int argc, const char* const* argv);
extern "C" void quorva_editor_tool(const commands::Invocation* call, std::optional<commands::ToolError>* result);

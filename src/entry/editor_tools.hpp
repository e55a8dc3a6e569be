// The editor's commands as the standalone host module runs them: the image words and the
// walkthrough with its video drawn by the headless editor. The program calls them through
// the module's export (standalone_host::EDITOR_TOOLS_NAME); a test that links them points
// commands::editor_tools() at run_editor_tool. Main thread only, like every tool.
#pragma once

#include <optional>

#include "commands/registry.hpp"

namespace commands {

// Runs the editor's command named by call.word; a word it does not know is not part of the build.
std::optional<ToolError> run_editor_tool(const Invocation& call);

}  // namespace commands

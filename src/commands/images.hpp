// The image tool words (capture, preview, transition, export-layout, validate-assets,
// export-overlays). They draw the editor, so they live with the image tools' library
// (src/verification/words.cpp) and run where the editor's commands run: in the standalone
// program's host module, reached through commands::editor_tools().
#pragma once

#include <optional>

#include "commands/registry.hpp"

namespace commands {

std::optional<ToolError> capture_command(const Invocation& call);
std::optional<ToolError> preview_command(const Invocation& call);
std::optional<ToolError> transition_command(const Invocation& call);
std::optional<ToolError> export_layout_command(const Invocation& call);
std::optional<ToolError> validate_assets_command(const Invocation& call);
std::optional<ToolError> export_overlays_command(const Invocation& call);

}  // namespace commands

// The image tool words (capture, preview, transition, export-layout, validate-assets,
// export-overlays). They draw the editor, so they live with the image tools' library
// (src/verification/words.cpp, the object library quorva_verification_words). The command
// table refers to them weakly: a program built without them links all the same, and its
// rows for these words answer that the tool is not part of the build.
#pragma once

#include <optional>

#include "commands/registry.hpp"

namespace commands {

[[gnu::weak]] std::optional<ToolError> capture_command(const Invocation& call);
[[gnu::weak]] std::optional<ToolError> preview_command(const Invocation& call);
[[gnu::weak]] std::optional<ToolError> transition_command(const Invocation& call);
[[gnu::weak]] std::optional<ToolError> export_layout_command(const Invocation& call);
[[gnu::weak]] std::optional<ToolError> validate_assets_command(const Invocation& call);
[[gnu::weak]] std::optional<ToolError> export_overlays_command(const Invocation& call);

}  // namespace commands

/*
 * Matches the invocation's word exactly against a fixed table and runs the function paired with
 * it, handing back that tool's result unchanged. The exported entry is the outer layer: it
 * prepares this module's process-wide state first, then assigns the dispatcher's answer through
 * the caller's pointer.
 */
#include "entry/editor_tools.hpp"

#include <string_view>

#include "commands/editor_tools.hpp"
#include "commands/images.hpp"
#include "commands/walkthrough_flags.hpp"
#include "entry/standalone_host.hpp"
#include "maintenance/deliverable.hpp"
#include "norve/utils/interruption.hpp"
#include "walkthrough/editor/stage.hpp"

namespace commands {

namespace {

// Adapts the two-argument walkthrough runner to the table's single-argument signature by binding
// the headless stage.
std::optional<ToolError> walkthrough_video(const Invocation& call) { return run_walkthrough(call, &walkthrough::headless_stage); }

struct EditorTool {
    std::string_view word;
    ToolFn run;
};

constexpr EditorTool EDITOR_TOOLS[] = {
    {"capture", &capture_command},
    {"preview", &preview_command},
    {"transition", &transition_command},
    {"export-layout", &export_layout_command},
    {"validate-assets", &validate_assets_command},
    {"export-overlays", &export_overlays_command},
    {"walkthrough", &walkthrough_video},
};

}  // namespace

std::optional<ToolError> run_editor_tool(const Invocation& call) {
    for (const EditorTool& tool : EDITOR_TOOLS)
        if (tool.word == call.word) return tool.run(call);
    return ToolError::text(not_in_this_build(call.word));
}

}  // namespace commands

extern "C" __attribute__((visibility("default"))) void quorva_editor_tool(const commands::Invocation* call,
                                                                          std::optional<commands::ToolError>* result) {
    // This module's copy of the process-wide state: the program set its own.
    deliverable::set_current(deliverable::Format::standalone);
    // Armed before dispatch, so the interruption handling is in place when the tool starts. Both
    // pointers must be valid, with `result` addressing a constructed optional.
    norve_utils::interruption::arm(commands::INTERRUPTED_BEFORE, commands::INTERRUPTED_AFTER);
    *result = commands::run_editor_tool(*call);
}

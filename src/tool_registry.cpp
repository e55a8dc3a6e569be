/*
 * Runs a command-line tool by looking up its word in a fixed table. An empty result means success;
 * otherwise the ToolError says what went wrong.
 */
#include "tool_registry.hpp"

#include <fmt/format.h>
#include <ostream>

#include "render.hpp"

namespace commands {

namespace {
using ToolFn = std::optional<ToolError> (*)(const Invocation&);

struct Tool {
    std::string_view word;
    ToolFn run;
};

// Needs at least three operands, the third being the output path. The renderer answers with either
// a frame count or an error text.
std::optional<ToolError> render_command(const Invocation& call) {
    auto frames = render::render_file(call.operands[0], call.operands[1], call.operands[2], call.overrides);
    if (auto* error = std::get_if<std::string>(&frames)) return ToolError::text(*error);
    call.out << fmt::format("{} frames rendered to {}\n", std::get<uint64_t>(frames), call.operands[2]);
    return std::nullopt;
}

// Tools built so far; every other word answers that it is not in this build.
constexpr Tool TOOLS[] = {
    {"render", &render_command},
};
}  // namespace

std::optional<ToolError> run_tool(const Invocation& call) {
    // An entry without a function falls through to the same answer as an unknown word.
    for (const auto& tool : TOOLS)
        if (tool.word == call.word && tool.run) return tool.run(call);
    return ToolError::text(fmt::format("The {} tool is not part of this build.", call.word));
}

}  // namespace commands

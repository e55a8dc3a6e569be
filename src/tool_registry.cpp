#include "tool_registry.hpp"

#include <fmt/format.h>
#include <ostream>

namespace commands {

namespace {
using ToolFn = std::optional<ToolError> (*)(const Invocation&);

struct Tool {
    std::string_view word;
    ToolFn run;
};

// Tools built so far; every other word answers that it is not in this build.
constexpr Tool TOOLS[] = {
    {"", nullptr},
};
}  // namespace

std::optional<ToolError> run_tool(const Invocation& call) {
    for (const auto& tool : TOOLS)
        if (tool.word == call.word && tool.run) return tool.run(call);
    return ToolError::text(fmt::format("The {} tool is not part of this build.", call.word));
}

}  // namespace commands

// The functions behind the tool words. A word whose tool is not part of this build answers
// with a one-line error instead of running.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"

namespace commands {

struct Invocation {
    std::string_view word;
    std::vector<std::string> operands;  // operand 2 onwards
    std::ostream& out;
    std::vector<Override> overrides;
};

// Runs the tool of an already checked invocation; the error, if any.
std::optional<ToolError> run_tool(const Invocation& call);

}  // namespace commands

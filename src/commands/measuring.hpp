// The measuring tool words: feed, released, calibrate, calibrate-output, attack-levels,
// preset-levels and tuner-bench. Each takes an invocation whose required operands were
// checked by the dispatcher, runs its tool with the project root and prints what the word
// prints on success.
#pragma once

#include <optional>

#include "commands/registry.hpp"

namespace commands {

std::optional<ToolError> feed_command(const Invocation& call);
std::optional<ToolError> released_command(const Invocation& call);
std::optional<ToolError> calibrate_command(const Invocation& call);
std::optional<ToolError> calibrate_output_command(const Invocation& call);
std::optional<ToolError> attack_levels_command(const Invocation& call);
std::optional<ToolError> preset_levels_command(const Invocation& call);
std::optional<ToolError> tuner_bench_command(const Invocation& call);

}  // namespace commands

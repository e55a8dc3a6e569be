// The walkthrough command's flags after its three operands: "--start" and "--end" seconds,
// "--scale" factor, "--fps" frames per second, "--audio-only". Flags come in any order; a
// flag given twice keeps its last value. Only the syntax is checked here: the ranges and
// the frame boundary are the options' own rules (walkthrough::Options::validate).
#pragma once

#include <span>
#include <string>
#include <variant>

#include "commands.hpp"
#include "commands/registry.hpp"
#include "walkthrough.hpp"
#include "walkthrough/timeline.hpp"

namespace commands {

std::variant<walkthrough::Options, ToolError> parse_walkthrough_flags(std::span<const std::string> flags);

// The walkthrough word's run over its operands and flags, drawing the video with `stage`
// (none: audio only); progress goes to standard error.
std::optional<ToolError> run_walkthrough(const Invocation& call, const walkthrough::StageBuilder& stage);

}  // namespace commands

/*
 * Adapts the measuring tools, which report failure as optional text, to the signature the command
 * table calls: an empty result means success and a ToolError carries the message. What a tool
 * prints goes to call.out. Operands are indexed without a size check, so a word's required count
 * in the table must cover each index read here; optional operands are tested for first.
 */
#include "commands/measuring.hpp"

#include <fmt/format.h>
#include <ostream>

#include "calibrate/commands.hpp"
#include "commands/number_text.hpp"
#include "levels/preset_levels.hpp"
#include "released/released.hpp"
#include "tuner/bench.hpp"

namespace commands {

namespace {

// Only nullopt means success; a present but empty message still becomes an error.
std::optional<ToolError> as_error(std::optional<std::string> message) {
    if (!message) return std::nullopt;
    return ToolError::text(std::move(*message));
}

}  // namespace

std::optional<ToolError> feed_command(const Invocation& call) {
    auto feeds = released::preset_feed(call.operands[0], call.operands[1], call.overrides, call.presets_dir);
    if (auto* error = std::get_if<std::string>(&feeds)) return ToolError::text(*error);
    // The pair holds this build's value first and the release's second, and the printed line keeps
    // that order: 0.5 and 0.25 give "0.5000 0.2500".
    const auto [this_build, release] = std::get<std::pair<float, float>>(feeds);
    call.out << fmt::format("{} {}\n", fixed(this_build, 4), fixed(release, 4));
    return std::nullopt;
}

std::optional<ToolError> released_command(const Invocation& call) {
    // The dispatcher lets only the word "stage" stand as the second operand.
    const bool stage = call.operands.size() > 1;
    return as_error(released::run(project_root(), call.operands[0], stage, call.out));
}

std::optional<ToolError> calibrate_command(const Invocation& call) {
    return as_error(calibrate::run(project_root(), call.out));
}

std::optional<ToolError> calibrate_output_command(const Invocation& call) {
    return as_error(calibrate::run_output(project_root(), call.out));
}

std::optional<ToolError> attack_levels_command(const Invocation& call) {
    return as_error(calibrate::attack_levels(project_root(), call.operands[0], call.out));
}

std::optional<ToolError> preset_levels_command(const Invocation& call) {
    return as_error(levels::run(project_root(), call.operands[0], call.out));
}

std::optional<ToolError> tuner_bench_command(const Invocation& call) {
    // Stays nullopt when no directory was given, which keeps that case distinct from any path.
    std::optional<std::filesystem::path> directory;
    if (!call.operands.empty()) directory = call.operands[0];
    return as_error(tuner_bench::run(project_root(), directory, call.out));
}

}  // namespace commands

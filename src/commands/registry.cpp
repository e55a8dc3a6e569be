#include "commands/registry.hpp"

#include <fmt/format.h>
#include <iostream>
#include <span>

#include "commands/measuring.hpp"
#include "commands/render.hpp"
#include "commands/walkthrough_flags.hpp"
#include "presets.hpp"
#include "walkthrough.hpp"

namespace commands {

namespace {
using ToolFn = std::optional<ToolError> (*)(const Invocation&);

struct Tool {
    std::string_view word;
    ToolFn run;
};

std::optional<ToolError> render_command(const Invocation& call) {
    auto frames = render::render_file(call.operands[0], call.operands[1], call.operands[2], call.overrides);
    if (auto* error = std::get_if<std::string>(&frames)) return ToolError::text(*error);
    call.out << fmt::format("{} frames rendered to {}\n", std::get<uint64_t>(frames), call.operands[2]);
    return std::nullopt;
}

// The flags are all read before anything runs; progress goes to standard error.
std::optional<ToolError> walkthrough_command(const Invocation& call) {
    auto options = parse_walkthrough_flags(std::span(call.operands).subspan(3));
    if (auto* error = std::get_if<ToolError>(&options)) return *error;
    const walkthrough::Paths paths{call.operands[0], call.operands[1], call.operands[2]};
    if (auto error = walkthrough::run(paths, std::get<walkthrough::Options>(options), call.out, std::cerr))
        return ToolError::text(*error);
    return std::nullopt;
}

// Converts the 1.3 presets under a folder into the library's user folder, or into the
// destination folder when one is given. Every file left out gets a line saying why, so a
// damaged preset is never mistaken for an imported one.
std::optional<ToolError> import_legacy_presets_command(const Invocation& call) {
    presets::Library library;
    if (call.operands.size() > 1) library.user_folder = std::filesystem::path(call.operands[1]);
    std::vector<presets::legacy::Skipped> skipped;
    auto count = library.import_from(call.operands[0], &skipped);
    for (const auto& s : skipped)
        call.out << fmt::format("Skipped {}: {}\n", presets::utf8_lossy(s.file.native()), s.reason);
    if (auto* error = std::get_if<presets::Message>(&count)) return ToolError::text(error->text);
    call.out << fmt::format("{} presets imported\n", std::get<size_t>(count));
    return std::nullopt;
}

// Tools built so far; every other word answers that it is not in this build.
constexpr Tool TOOLS[] = {
    {"feed", &feed_command},
    {"render", &render_command},
    {"released", &released_command},
    {"calibrate", &calibrate_command},
    {"calibrate-output", &calibrate_output_command},
    {"walkthrough", &walkthrough_command},
    {"tuner-bench", &tuner_bench_command},
    {"attack-levels", &attack_levels_command},
    {"preset-levels", &preset_levels_command},
    {"import-legacy-presets", &import_legacy_presets_command},
};
}  // namespace

std::optional<ToolError> run_tool(const Invocation& call) {
    for (const auto& tool : TOOLS)
        if (tool.word == call.word && tool.run) return tool.run(call);
    return ToolError::text(fmt::format("The {} tool is not part of this build.", call.word));
}

}  // namespace commands

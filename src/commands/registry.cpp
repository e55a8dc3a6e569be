#include "commands/registry.hpp"

#include <fmt/format.h>
#include <iostream>
#include <span>

#include <unistd.h>

#include "commands/editor_tools.hpp"
#include "commands/measuring.hpp"
#include "commands/render.hpp"
#include "commands/walkthrough_flags.hpp"
#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "presets.hpp"

namespace commands {

namespace {

// A WAV sent to standard output ("-", /dev/stdout, or the pipe or file standard output has
// open) must reach its reader alone: the closing line then goes to standard error.
std::optional<ToolError> render_command(const Invocation& call) {
    const std::string& output = call.operands[2];
    std::ostream& closing = norve_utils::files::writes_into(output, STDOUT_FILENO) ? call.err : call.out;
    auto frames = render::render_file(call.operands[0], call.operands[1], output, call.overrides, call.presets_dir);
    if (auto* error = std::get_if<std::string>(&frames)) return ToolError::text(*error);
    closing << fmt::format("{} frames rendered to {}\n", std::get<uint64_t>(frames), output);
    return std::nullopt;
}

// An image word runs with the editor's commands, or says that this build has none.
std::optional<ToolError> in_editor_tools(const Invocation& call) {
    if (!editor_tools()) return ToolError::text(not_in_this_build(call.word));
    return editor_tools()(call);
}

// A video draws the editor and runs with the editor's commands; the audio alone runs here.
// The flags are all read before anything runs.
std::optional<ToolError> walkthrough_command(const Invocation& call) {
    auto options = parse_walkthrough_flags(std::span(call.operands).subspan(3));
    if (auto* error = std::get_if<ToolError>(&options)) return *error;
    if (!std::get<walkthrough::Options>(options).audio_only && editor_tools()) return editor_tools()(call);
    return run_walkthrough(call, {});
}

// One line about a 1.3 file: its path escaped as --list-presets writes keys (a line break
// in a name cannot split the line, and names that differ only in bytes that are not UTF-8
// stay apart), and a reason that came up more than once in the file once, with its count.
std::string line_about(std::string_view what, const presets::legacy::Skipped& s) {
    const std::string times = s.times > 1 ? fmt::format(" ({} times)", s.times) : "";
    return fmt::format("{} {}: {}{}\n", what, norve_utils::escaped_text::escape(s.file.native()), s.reason, times);
}

// Converts the 1.3 presets under a folder into the library's user folder, or into the
// destination folder when one is given. Every file left out gets a line saying why, so a
// damaged preset is never mistaken for an imported one; a folder named here that cannot be
// listed is an error, not an import of nothing. An import that a failure stops says how many
// presets it wrote before, since those stay.
std::optional<ToolError> import_legacy_presets_command(const Invocation& call) {
    const std::filesystem::path folder = call.operands[0];
    if (auto error = norve_utils::files::folder_unlistable(folder)) return ToolError::text(error->about(folder));
    presets::Library library;
    if (call.operands.size() > 1) library = presets::Library::with_user_root(std::move(library), call.operands[1]);
    presets::ImportReport report;
    auto count = library.import_from(folder, &report);
    for (const auto& s : report.skipped) call.out << line_about("Skipped", s);
    for (const auto& i : report.ignored) call.out << line_about("Ignored in", i);
    if (auto* error = std::get_if<presets::Message>(&count)) {
        call.out << fmt::format("{} presets imported before the error\n", report.written);
        return ToolError::text(error->text);
    }
    call.out << fmt::format("{} presets imported\n", std::get<size_t>(count));
    return std::nullopt;
}

constexpr Command COMMANDS[] = {
    {"feed", 2, "feed <preset key|init> <input.wav> [id=value ...]", Overrides::after_operands, &feed_command},
    {"render", 3, "render <preset key|init> <input.wav> <output.wav> [id=value ...]", Overrides::after_operands,
     &render_command, 2},
    {"capture", 0, "", Overrides::none, &in_editor_tools, 0},
    {"preview", 0, "", Overrides::none, &in_editor_tools, 0},
    {"released", 1, "released <directory> [stage]", Overrides::none, &released_command, 0},
    {"calibrate", 0, "", Overrides::none, &calibrate_command},
    {"calibrate-output", 0, "", Overrides::none, &calibrate_output_command},
    {"transition", 0, "", Overrides::none, &in_editor_tools, 0},
    {"walkthrough", 3,
     "walkthrough <timeline.json> <di.wav> <output directory> [--start seconds] [--end seconds] [--scale factor] "
     "[--fps frames] [--audio-only]",
     Overrides::none, &walkthrough_command, 2},
    {"tuner-bench", 0, "", Overrides::none, &tuner_bench_command, 0},
    {"export-layout", 0, "", Overrides::none, &in_editor_tools, 0},
    {"attack-levels", 1, "attack-levels <output directory>", Overrides::none, &attack_levels_command, 0},
    {"preset-levels", 1, "preset-levels <output directory>", Overrides::none, &preset_levels_command, 0},
    {"validate-assets", 0, "", Overrides::none, &in_editor_tools},
    {"export-overlays", 0, "", Overrides::none, &in_editor_tools, 0},
    {"import-legacy-presets", 1, "import-legacy-presets <xml directory> [destination]", Overrides::none,
     &import_legacy_presets_command, 1},
};

}  // namespace

ToolFn& editor_tools() {
    static ToolFn tools = nullptr;
    return tools;
}

std::string not_in_this_build(std::string_view word) { return fmt::format("The {} tool is not part of this build.", word); }

const Command* find_command(std::string_view word) {
    for (const auto& command : COMMANDS)
        if (command.word == word) return &command;
    return nullptr;
}

}  // namespace commands

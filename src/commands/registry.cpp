#include "commands/registry.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <span>

#include <unistd.h>

#include "commands/editor_tools.hpp"
#include "commands/measuring.hpp"
#include "commands/render.hpp"
#include "commands/standard_streams.hpp"
#include "commands/walkthrough_flags.hpp"
#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "presets.hpp"

namespace commands {

namespace {

// A WAV sent to standard output ("-", /dev/stdout, or the pipe or file standard output has
// open) must reach its reader alone: the closing line then goes to standard error. A
// standard descriptor that the program was started without has no reader: what stands in
// its place is /dev/null, and a render into it would be no render. The path in the closing
// line is escaped, so a control character or line break in it cannot reach the terminal.
std::optional<ToolError> render_command(const Invocation& call) {
    const std::string& output = call.operands[2];
    if (const auto named = norve_utils::files::named_descriptor(output); named && closed_at_start(*named))
        return ToolError::text(fmt::format("{}: {} is closed", output, standard_name(*named)));
    std::ostream& closing = norve_utils::files::writes_into(output, STDOUT_FILENO) ? call.err : call.out;
    auto frames = render::render_file(call.operands[0], call.operands[1], output, call.overrides, call.presets_dir);
    if (auto* error = std::get_if<std::string>(&frames)) return ToolError::text(*error);
    closing << fmt::format("{} frames rendered to {}\n", std::get<uint64_t>(frames),
                           norve_utils::escaped_text::escape(output));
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

// "1 preset", "2 presets".
std::string presets_count(size_t n) { return fmt::format("{} preset{}", n, n == 1 ? "" : "s"); }

// Converts the 1.3 presets under a folder into the library's user folder, or into the
// destination folder when one is given. Every file left out gets a line saying why, so a
// damaged preset is never mistaken for an imported one; a folder named here that cannot be
// listed is an error, not an import of nothing. A file or folder below it that the system
// would not let us read leaves the import incomplete: the rest is imported, and the import
// still fails, so that a script sees what a reader of the lines would. An import that a
// failure stops says how many presets it wrote before, since those stay.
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
        call.out << fmt::format("{} imported before the error\n", presets_count(report.written));
        return ToolError::text(error->text);
    }
    call.out << fmt::format("{} imported\n", presets_count(std::get<size_t>(count)));
    const auto unread = std::count_if(report.skipped.begin(), report.skipped.end(), [](const auto& s) { return s.unread; });
    if (unread > 0)
        return ToolError::text(fmt::format("the import is incomplete: {} could not be read or converted",
                                           unread == 1 ? "1 file or folder" : fmt::format("{} files or folders", unread)));
    return std::nullopt;
}

constexpr Command COMMANDS[] = {
    {"feed", 2, 2, Rest::overrides, "feed <preset key|init> <input.wav> [id=value ...]",
     "prints how strongly this build and release 1.3.0 drive the power stage for a preset on a recording",
     &feed_command},
    {"render", 3, 3, Rest::overrides, "render <preset key|init> <input.wav> <output.wav> [id=value ...]",
     "renders a recording through a preset into a stereo 32-bit float WAV (- for standard output); "
     "--presets-dir <folder> takes the user: keys from that folder",
     &render_command, 2},
    {"capture", 0, 2, Rest::names, "capture [directory] [scale] [case ...]",
     "checks the baked artwork, then draws and checks every verification case (or the named ones) into the "
     "directory (verification, scale 1)",
     &in_editor_tools, 0},
    {"preview", 0, 1, Rest::nothing, "preview [directory]",
     "draws and checks every verification case without the baked artwork (verification/preview)", &in_editor_tools,
     0},
    {"released", 1, 2, Rest::nothing, "released <directory> [stage]",
     "stages the audition recordings in the directory and compares this build with release 1.3.0's renders of "
     "them in its 1.3.0 folder; with stage, only stages them",
     &released_command, 0, "stage"},
    {"calibrate", 0, 0, Rest::nothing, "calibrate",
     "measures the output-level calibration table on the audition recordings and writes its source again",
     &calibrate_command},
    {"calibrate-output", 0, 0, Rest::nothing, "calibrate-output",
     "measures only the four output tables of the calibration table again", &calibrate_output_command},
    {"transition", 0, 1, Rest::nothing, "transition [directory]",
     "draws the pedal carousel's moves frame by frame, with an index.html that plays them "
     "(verification/transition)",
     &in_editor_tools, 0},
    {"walkthrough", 3, 3, Rest::flags,
     "walkthrough <timeline.json> <di.wav> <output directory> [--start seconds] [--end seconds] [--scale factor] "
     "[--fps frames] [--audio-only]",
     "renders a walkthrough video (through ffmpeg) and its audio from a timeline", &walkthrough_command, 2},
    {"tuner-bench", 0, 1, Rest::nothing, "tuner-bench [output directory]",
     "measures the tuner on the recordings; with a directory, also writes each run's pitch trace as CSV",
     &tuner_bench_command, 0},
    {"export-layout", 0, 1, Rest::nothing, "export-layout [directory]",
     "writes the layout manifests of the four views as JSON and prints their fingerprints (assets/layout)",
     &in_editor_tools, 0},
    {"attack-levels", 1, 1, Rest::nothing, "attack-levels <output directory>",
     "measures strike loudness over preamp and power drive", &attack_levels_command, 0},
    {"preset-levels", 1, 1, Rest::nothing, "preset-levels <output directory>",
     "measures the loudness of Init and the factory presets", &preset_levels_command, 0},
    {"validate-assets", 0, 0, Rest::nothing, "validate-assets",
     "checks that the built-in artwork matches the current layout of every view", &in_editor_tools},
    {"export-overlays", 0, 2, Rest::nothing, "export-overlays [directory] [scale]",
     "writes every verification case's layout and the editor's own drawing as images (assets/marketing, scale 4)",
     &in_editor_tools, 0},
    {"import-legacy-presets", 1, 2, Rest::nothing, "import-legacy-presets <xml directory> [destination]",
     "converts the 1.3 XML presets under the directory into the user preset folder, or into the destination",
     &import_legacy_presets_command, 1},
};

}  // namespace

ToolFn& editor_tools() {
    static ToolFn tools = nullptr;
    return tools;
}

std::string not_in_this_build(std::string_view word) { return fmt::format("The {} tool is not part of this build.", word); }

std::span<const Command> all_commands() { return COMMANDS; }

const Command* find_command(std::string_view word) {
    for (const auto& command : COMMANDS)
        if (command.word == word) return &command;
    return nullptr;
}

}  // namespace commands

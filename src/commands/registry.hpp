// The table of command words: one row per word holds the word as typed, the operands it needs
// (counting from operand 2), the usage text shown when they are missing, whether parameter
// overrides ("id=value") follow the required operands, the function that runs the tool, and
// which operand, if any, names where the tool writes (a file or a folder).
// Adding a word is adding a row. A row without a function is a word this build knows but
// whose tool it lacks: it answers with a one-line error instead of starting the host.
#pragma once

#include <cstdint>
#include <filesystem>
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
    std::ostream& err;  // for what must stay out of a tool's output on standard output
    std::vector<Override> overrides;
    // The folder of the "user:" presets a key names, when the command line or the
    // environment gives one (as the standalone host's --presets-dir does for its listing).
    std::optional<std::filesystem::path> presets_dir;
};

// Runs the tool of an invocation whose operands the dispatcher has checked; the error, if any.
using ToolFn = std::optional<ToolError> (*)(const Invocation& call);

// after_operands: parameter overrides, and the preset folder option, follow the required
// operands.
enum class Overrides : uint8_t { none, after_operands };

inline constexpr int NO_OUTPUT = -1;

struct Command {
    std::string_view word;
    int required;
    std::string_view usage;
    Overrides overrides;
    ToolFn run;  // nullptr: not part of this build
    // The index in Invocation::operands of the output file or folder, when the tool has one
    // (an optional one counts when it is given). An empty one is refused before anything runs.
    int output = NO_OUTPUT;
};

// The row of a word, or nullptr when the word is not a command.
const Command* find_command(std::string_view word);

}  // namespace commands

// The table of command words: one row per word holds the word as typed, the operands it needs
// and the most it takes (counting from operand 2), what may follow them (parameter overrides,
// case names, walkthrough flags, or nothing), its usage line and what it does (--help after
// the word prints both), the function that runs the tool, and which operand, if any, names
// where the tool writes (a file or a folder).
// Adding a word is adding a row. A row without a function is a word this build knows but
// whose tool it lacks: it answers with a one-line error instead of starting the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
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

// What a command takes after its operands:
// - nothing: a further word is refused;
// - overrides: parameter overrides "id=value"; the preset folder option "--presets-dir" may
//   stand anywhere among the operands;
// - names: any number of case names;
// - flags: the walkthrough's flags, which their own parser reads and refuses.
enum class Rest : uint8_t { nothing, overrides, names, flags };

inline constexpr int NO_OUTPUT = -1;

struct Command {
    std::string_view word;
    int required;  // operands that must be given
    int most;      // operands it reads before its rest
    Rest rest;
    std::string_view usage;    // the usage line, from the word on
    std::string_view summary;  // what the tool does, one sentence
    ToolFn run;                // nullptr: not part of this build
    // The index in Invocation::operands of the output file or folder, when the tool has one
    // (an optional one counts when it is given). An empty one is refused before anything runs.
    int output = NO_OUTPUT;
    // When set, the last operand it reads is this word and no other (released's "stage"),
    // so that a mistyped one is refused rather than read as its absence.
    std::string_view keyword = {};
};

// The row of a word, or nullptr when the word is not a command.
const Command* find_command(std::string_view word);

// Every row, in the order --help lists them.
std::span<const Command> all_commands();

// What --help after the word prints: the usage line and what the tool does.
std::string usage_of(const Command& command);

}  // namespace commands

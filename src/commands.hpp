// The standalone program's tool commands: the first command-line word picks one of sixteen
// tools; any other word (or none) starts the standalone host. A command prints its results
// on standard output and either succeeds (status 0) or reports one error on standard error
// as `Error: "<message>"` (status 1). Tools share the project root setting and the
// parameter override syntax "id=value"; feed and render also take "--presets-dir <folder>".
// After the word, --help (or -h) prints the tool's usage and does nothing else; an option a
// tool does not know and a word it does not take are refused with its usage before anything
// runs. After "--" every operand is taken as it stands, so a path may begin with "-".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norve/utils/escaped_text.hpp"

namespace commands {

enum class NumberError { Empty, InvalidCharacter, TooLarge, NotFinite };

// What a tool returns on failure: a message for the user, or a number that did not parse.
// A file-system failure is a message naming the path and the system's reason
// ("<path>: Read-only file system"), worded where it happens.
struct ToolError {
    enum class Kind { Message, NumberFormat } kind = Kind::Message;
    std::string message;  // Message; for NumberFormat, what the number was part of
    NumberError number = NumberError::Empty;

    static ToolError text(std::string m) { return {Kind::Message, std::move(m), NumberError::Empty}; }
    static ToolError number_format(NumberError e) { return {Kind::NumberFormat, {}, e}; }
};

// The error as standard error shows it after "Error: ".
std::string render_error(const ToolError& error);
// The line a tool ended by a quit signal writes: `Error: "interrupted by SIGTERM"`.
inline constexpr const char* INTERRUPTED_BEFORE = "Error: \"interrupted by ";
inline constexpr const char* INTERRUPTED_AFTER = "\"";

// A message as a quoted string: backslash and quote escaped, \t \r \n, other controls \u{..}
// (the escapes of every listing and closing line, norve/utils/escaped_text.hpp).
using norve_utils::escaped_text::quoted;

struct Override {
    uint32_t id;
    double value;
    std::string text{};  // the operand as typed, which every error about the override names
    bool operator==(const Override&) const = default;
};

std::variant<uint32_t, ToolError> parse_u32(std::string_view text);
std::variant<double, ToolError> parse_f64(std::string_view text);
std::variant<float, ToolError> parse_f32(std::string_view text);
// "id=value": id an unsigned 32-bit decimal with an optional "+", value a finite decimal
// float. inf, infinity and nan (in any case) and decimals beyond the f64 range are
// number-format errors: a parameter would silently drop them.
std::variant<Override, ToolError> parse_override(std::string_view text);

// The sixteen command words, exactly as typed.
bool is_command(std::string_view word);

// The program's name as its usage lines show it.
inline constexpr std::string_view PROGRAM = "quorva-amp-pro-standalone";

// The tools' part of the program's --help: every command word with its usage line.
std::string tools_help();

// The root of the source tree, below which the tools read verification/ and write src/dsp/.
// Fixed at build time; the environment variable QUORVA_PROJECT_ROOT overrides it.
std::filesystem::path project_root();

// Runs one command line (the arguments after the program name). Returns the exit status.
// start_host runs when the first word is not a command word.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::function<int()>& start_host);

}  // namespace commands

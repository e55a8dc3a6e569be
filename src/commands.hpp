// The standalone program's tool commands: the first command-line word picks one of sixteen
// tools; any other word (or none) starts the standalone host. A command prints its results
// on standard output and either succeeds (status 0) or reports one error on standard error
// as `Error: "<message>"` (status 1). Tools share the project root setting and the
// parameter override syntax "id=value".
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

namespace commands {

enum class NumberError { Empty, InvalidCharacter, TooLarge };

// What a tool returns on failure: a message for the user, a file-system error of the
// operating system, or a number that did not parse.
struct ToolError {
    enum class Kind { Message, FileSystem, NumberFormat } kind = Kind::Message;
    std::string message;        // Message; for NumberFormat, what the number was part of
    int error_code = 0;         // FileSystem: errno value
    NumberError number = NumberError::Empty;

    static ToolError text(std::string m) { return {Kind::Message, std::move(m), 0, NumberError::Empty}; }
    static ToolError file_system(int code, std::string what) { return {Kind::FileSystem, std::move(what), code, NumberError::Empty}; }
    static ToolError number_format(NumberError e) { return {Kind::NumberFormat, {}, 0, e}; }
};

// The error as standard error shows it after "Error: ".
std::string render_error(const ToolError& error);
// A message as a quoted string: backslash and quote escaped, \t \r \n, other controls \u{..}.
std::string quoted(std::string_view message);

struct Override {
    uint32_t id;
    double value;
    bool operator==(const Override&) const = default;
};

std::variant<uint32_t, ToolError> parse_u32(std::string_view text);
std::variant<double, ToolError> parse_f64(std::string_view text);
std::variant<float, ToolError> parse_f32(std::string_view text);
// "id=value": id an unsigned 32-bit decimal with an optional "+", value a decimal float or
// inf/infinity/nan in any case.
std::variant<Override, ToolError> parse_override(std::string_view text);

// The sixteen command words, exactly as typed.
bool is_command(std::string_view word);

// The root of the source tree, below which the tools read verification/ and write src/dsp/.
// Fixed at build time; the environment variable QUORVA_PROJECT_ROOT overrides it.
std::filesystem::path project_root();

// Runs one command line (the arguments after the program name). Returns the exit status.
// start_host runs when the first word is not a command word.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::function<int()>& start_host);

}  // namespace commands

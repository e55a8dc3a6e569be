#include "commands.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <ostream>
#include <span>

#include "commands/editor_tools.hpp"
#include "commands/new_folders.hpp"
#include "commands/registry.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/preset_store.hpp"

namespace commands {

namespace {

const char* number_error_text(NumberError e) {
    switch (e) {
        case NumberError::Empty: return "cannot parse a number from empty text";
        case NumberError::InvalidCharacter: return "invalid character in number";
        case NumberError::TooLarge: return "number too large";
        case NumberError::NotFinite: return "not a finite number";
    }
    return "invalid number";
}

constexpr std::string_view PRESETS_DIR_OPTION = "--presets-dir";
constexpr const char* PRESETS_DIR_VARIABLE = "NORVE_STANDALONE_PRESETS_DIR";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string render_error(const ToolError& error) {
    switch (error.kind) {
        case ToolError::Kind::Message: return commands::quoted(error.message);
        case ToolError::Kind::NumberFormat:
            // The message, when set, names the operand the number came from.
            if (error.message.empty()) return number_error_text(error.number);
            return fmt::format("{} ({})", number_error_text(error.number), error.message);
    }
    return {};
}

std::variant<uint32_t, ToolError> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return ToolError::number_format(NumberError::Empty);
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return ToolError::number_format(NumberError::InvalidCharacter);
        value = value * 10 + uint64_t(c - '0');
        if (value > UINT32_MAX) return ToolError::number_format(NumberError::TooLarge);
    }
    return static_cast<uint32_t>(value);
}

std::variant<double, ToolError> parse_f64(std::string_view text) {
    if (text.empty()) return ToolError::number_format(NumberError::Empty);
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return ToolError::number_format(NumberError::InvalidCharacter);
    double value = 0.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_case(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Plain decimal only: digits, one point, an exponent. from_chars alone would also take
        // forms like "nan(x)".
        for (char c : body)
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
                return ToolError::number_format(NumberError::InvalidCharacter);
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
        if (end != body.data() + body.size()) return ToolError::number_format(NumberError::InvalidCharacter);
        if (ec == std::errc::result_out_of_range) {
            // Overflow becomes infinity, underflow zero, as a decimal parser rounds.
            value = std::strtod(std::string(body).c_str(), nullptr);
        } else if (ec != std::errc()) {
            return ToolError::number_format(NumberError::InvalidCharacter);
        }
    }
    return negative ? -value : value;
}

std::variant<float, ToolError> parse_f32(std::string_view text) {
    auto parsed = parse_f64(text);
    if (auto* e = std::get_if<ToolError>(&parsed)) return *e;
    return static_cast<float>(std::get<double>(parsed));
}

std::variant<Override, ToolError> parse_override(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return ToolError::text("parameter overrides are id=value");
    auto id = parse_u32(text.substr(0, eq));
    if (auto* e = std::get_if<ToolError>(&id)) return *e;
    const std::string_view value_text = text.substr(eq + 1);
    auto value = parse_f64(value_text);
    if (auto* e = std::get_if<ToolError>(&value)) return *e;
    // A parameter ignores what is not finite, so the render would run without the override.
    // Spelled without digits it is inf or nan; with them, a decimal beyond the range.
    if (!std::isfinite(std::get<double>(value))) {
        const bool digits = std::any_of(value_text.begin(), value_text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        return ToolError::number_format(digits ? NumberError::TooLarge : NumberError::NotFinite);
    }
    return Override{std::get<uint32_t>(id), std::get<double>(value), std::string(text)};
}

bool is_command(std::string_view word) { return find_command(word) != nullptr; }

std::filesystem::path project_root() {
    if (const char* env = std::getenv("QUORVA_PROJECT_ROOT"); env && *env) return env;
#ifdef QUORVA_PROJECT_ROOT
    return QUORVA_PROJECT_ROOT;
#else
    return std::filesystem::current_path();
#endif
}

std::string usage_of(const Command& command) {
    return fmt::format("Usage: {} {}\n{}.\n", PROGRAM, command.usage, command.summary);
}

std::string tools_help() {
    std::string text = "\nTools (the first word runs one and exits; --help after it tells more):\n";
    for (const auto& command : all_commands()) text += fmt::format("  {} {}\n", PROGRAM, command.usage);
    return text;
}

namespace {

// A word that asks for help; anywhere among a tool's operands, before "--".
bool asks_for_help(std::string_view operand) { return operand == "--help" || operand == "-h"; }

// An operand that reads as an option: "-" alone names standard output or input.
bool looks_like_option(std::string_view operand) { return operand.size() > 1 && operand.front() == '-'; }

// The command line of one tool, as the dispatcher reads it before anything runs.
struct Parsed {
    std::vector<std::string> operands;  // without "--" and the preset folder option
    size_t literal_from;                // operands from here on came after "--"
    std::optional<std::filesystem::path> presets_dir;
    bool presets_dir_missing = false;   // the option stood without its folder
};

// Takes out the first "--" (what follows it is never an option) and, for a tool that takes
// overrides, the preset folder option ("--presets-dir <folder>" or "--presets-dir=<folder>").
// An option after it is no folder but the option's missing value ("--presets-dir --help"
// asks for help); a folder whose name begins with "-" is given after "=" or as "./-name".
Parsed read_operands(const Command& command, std::span<const std::string> args) {
    Parsed parsed{{}, 0, std::nullopt};
    bool literal = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view operand = args[i];
        if (!literal && operand == "--") {
            literal = true;
            continue;
        }
        if (!literal && command.rest == Rest::overrides && operand.starts_with(PRESETS_DIR_OPTION)) {
            const std::string_view after = operand.substr(PRESETS_DIR_OPTION.size());
            if (after.empty()) {
                if (i + 1 == args.size() || looks_like_option(args[i + 1]))
                    parsed.presets_dir_missing = true;
                else
                    parsed.presets_dir = args[++i];
                continue;
            }
            if (after.front() == '=') {
                parsed.presets_dir = std::string(after.substr(1));
                continue;
            }
        }
        parsed.operands.push_back(args[i]);
        if (!literal) parsed.literal_from = parsed.operands.size();
    }
    return parsed;
}

// Why a command line is refused before anything runs: an option without its value, an
// option the tool does not know, a missing operand, or a word it does not take. Nothing when
// the line is whole.
std::optional<ToolError> refusal(const Command& command, const Parsed& parsed) {
    if (parsed.presets_dir_missing)
        return ToolError::text(fmt::format("{} needs a folder; {}", PRESETS_DIR_OPTION, command.usage));
    const auto& operands = parsed.operands;
    const auto most = static_cast<size_t>(command.most);
    for (size_t i = 0; i < parsed.literal_from; ++i) {
        // The walkthrough's flags (and their values) are its flag parser's to read.
        if (command.rest == Rest::flags && i >= most) break;
        if (looks_like_option(operands[i]))
            return ToolError::text(fmt::format("Unknown option {}; {}", operands[i], command.usage));
    }
    if (operands.size() < static_cast<size_t>(command.required)) return ToolError::text(std::string(command.usage));
    const bool takes_more = command.rest != Rest::nothing;
    if (!takes_more && operands.size() > most)
        return ToolError::text(fmt::format("Unexpected operand {}; {}", operands[most], command.usage));
    if (!command.keyword.empty() && operands.size() == most && operands[most - 1] != command.keyword)
        return ToolError::text(fmt::format("Unexpected operand {}; {}", operands[most - 1], command.usage));
    return std::nullopt;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::function<int()>& start_host) {
    const Command* command = args.empty() ? nullptr : find_command(args[0]);
    if (!command) return start_host();
    // A command lists each folder it writes into once, as it finds the folder when it starts.
    norve_utils::files::forget_folder_listings();
    // A quit signal takes back what the tool has in progress and ends it, leaving every
    // earlier file as it was.
    norve_utils::interruption::arm(INTERRUPTED_BEFORE, INTERRUPTED_AFTER);

    auto fail = [&](const ToolError& e) {
        err << "Error: " << render_error(e) << "\n";
        err.flush();
        return 1;
    };
    auto parsed = read_operands(*command, std::span(args).subspan(1));
    if (std::any_of(parsed.operands.begin(), parsed.operands.begin() + static_cast<long>(parsed.literal_from),
                    asks_for_help)) {
        out << usage_of(*command);
        out.flush();
        return 0;
    }
    if (auto refused = refusal(*command, parsed)) return fail(*refused);

    Invocation call{.word = command->word, .operands = std::move(parsed.operands), .out = out, .err = err,
                    .overrides = {}, .presets_dir = std::move(parsed.presets_dir)};
    // An empty output would be taken as no path at all ("No such file or directory") or, for a
    // folder, as the current one: neither is what the user meant.
    if (const auto at = static_cast<size_t>(command->output);
        command->output != NO_OUTPUT && at < call.operands.size() && call.operands[at].empty())
        return fail(ToolError::text("the output path is empty"));
    // Overrides follow the operands; they are all parsed before anything runs, so a bad one
    // renders nothing. The preset folder (the option, else its environment variable) names
    // the folder whose presets the "user:" keys name, as the standalone host's option of that
    // name does for --list-presets, so the keys it lists are found here too.
    if (command->rest == Rest::overrides) {
        if (const char* env = std::getenv(PRESETS_DIR_VARIABLE); env && *env && !call.presets_dir)
            call.presets_dir = env;
        for (size_t i = static_cast<size_t>(command->most); i < call.operands.size(); ++i) {
            auto parsed_override = parse_override(call.operands[i]);
            if (auto* e = std::get_if<ToolError>(&parsed_override)) {
                // With several overrides the user must see which one is wrong. A word that is
                // no override at all is a word the tool does not take: its usage says what is.
                if (e->kind == ToolError::Kind::NumberFormat) e->message = "override " + call.operands[i];
                else e->message = fmt::format("Unexpected operand {} ({}); {}", call.operands[i], e->message, command->usage);
                return fail(*e);
            }
            call.overrides.push_back(std::get<Override>(parsed_override));
        }
    }
    if (call.presets_dir)
        if (auto refusal = norve_utils::preset_store::user_root_refusal(*call.presets_dir))
            return fail(ToolError::text(*refusal));
    if (!command->run) return fail(ToolError::text(not_in_this_build(command->word)));
    // A failing tool takes back the folders it made for its output and left empty; the files
    // it wrote stay.
    const auto made = command->output != NO_OUTPUT && static_cast<size_t>(command->output) < call.operands.size()
                          ? NewFolders::before(call.operands[static_cast<size_t>(command->output)])
                          : NewFolders{};
    if (auto result = command->run(call)) {
        made.remove_empty();
        return fail(*result);
    }
    out.flush();
    return 0;
}

}  // namespace commands

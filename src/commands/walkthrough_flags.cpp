/*
 * Turns a command's trailing text flags into an options value and starts the run with it. The
 * parser goes from left to right, finds each value flag in a constant table and lets that row's
 * setter convert and store the operand. The first error ends the parse and is returned in place of
 * a run.
 */
#include "commands/walkthrough_flags.hpp"

#include <fmt/format.h>

#include <iostream>

#include "commands/registry.hpp"

namespace commands {

namespace {

// How a value flag reads its operand into the options; the parse error, if any.
using Setter = std::optional<ToolError> (*)(walkthrough::Options&, std::string_view);

template <class T>
std::optional<ToolError> take(const std::variant<T, ToolError>& parsed, T& into) {
    if (const auto* e = std::get_if<ToolError>(&parsed)) return *e;
    into = std::get<T>(parsed);
    return std::nullopt;
}

struct ValueFlag {
    std::string_view name;
    Setter set;
};

constexpr ValueFlag VALUE_FLAGS[] = {
    {"--start", [](walkthrough::Options& o, std::string_view v) { return take(parse_f64(v), o.start); }},
    {"--end",
     [](walkthrough::Options& o, std::string_view v) {
         // take deduces T from both arguments, so the number goes into a plain double first; o.end
         // is assigned only after a good parse.
         double end = 0;
         auto error = take(parse_f64(v), end);
         if (!error) o.end = end;
         return error;
     }},
    {"--scale", [](walkthrough::Options& o, std::string_view v) { return take(parse_f32(v), o.scale); }},
    {"--fps", [](walkthrough::Options& o, std::string_view v) { return take(parse_u32(v), o.fps); }},
};

}  // namespace

std::variant<walkthrough::Options, ToolError> parse_walkthrough_flags(std::span<const std::string> flags) {
    const std::string_view usage_text = find_command("walkthrough")->usage;
    walkthrough::Options options;
    for (size_t i = 0; i < flags.size();) {
        if (flags[i] == "--audio-only") {
            options.audio_only = true;
            ++i;
            continue;
        }
        const ValueFlag* flag = nullptr;
        for (const auto& f : VALUE_FLAGS)
            if (f.name == flags[i]) flag = &f;
        if (!flag) return ToolError::text(fmt::format("Unknown walkthrough flag {}; {}", flags[i], usage_text));
        if (i + 1 == flags.size()) return ToolError::text(std::string(usage_text));
        if (auto error = flag->set(options, flags[i + 1])) {
            // The setter's message is replaced by the flag and the rejected value, joined by a
            // space; the error's other contents stay.
            error->message = fmt::format("{} {}", flags[i], flags[i + 1]);
            return *error;
        }
        i += 2;
    }
    return options;
}

std::optional<ToolError> run_walkthrough(const Invocation& call, const walkthrough::StageBuilder& stage) {
    // Needs at least three operands, since subspan(3) is undefined on a shorter span. With exactly
    // three the flag list is empty and the options keep their defaults.
    auto options = parse_walkthrough_flags(std::span(call.operands).subspan(3));
    if (auto* error = std::get_if<ToolError>(&options)) return *error;
    const walkthrough::Paths paths{call.operands[0], call.operands[1], call.operands[2]};
    if (auto error = walkthrough::run(paths, std::get<walkthrough::Options>(options), call.out, std::cerr, stage))
        return ToolError::text(*error);
    return std::nullopt;
}

}  // namespace commands

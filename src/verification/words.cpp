// The image tool words of the command table: each reads its operands (a directory, a
// scale, case names), runs its tool and prints what the word prints on success.
#include "commands/images.hpp"

#include <ostream>

#include "verification.hpp"
#include "verification/transition.hpp"

namespace commands {

namespace {

std::filesystem::path directory(const Invocation& call, const char* fallback) {
    return call.operands.empty() ? std::filesystem::path(fallback) : std::filesystem::path(call.operands[0]);
}

// A scale that does not parse is named, as an override is: "invalid character in number
// (scale abc)".
std::variant<float, ToolError> scale(const Invocation& call, float fallback) {
    if (call.operands.size() < 2) return fallback;
    auto parsed = parse_f32(call.operands[1]);
    if (auto* error = std::get_if<ToolError>(&parsed)) error->message = "scale " + call.operands[1];
    return parsed;
}

std::optional<ToolError> as_error(std::optional<std::string> message) {
    if (!message) return std::nullopt;
    return ToolError::text(std::move(*message));
}

}  // namespace

std::optional<ToolError> capture_command(const Invocation& call) {
    auto s = scale(call, 1.0f);
    if (auto* error = std::get_if<ToolError>(&s)) return *error;
    std::vector<std::string> names;
    if (call.operands.size() > 2) names.assign(call.operands.begin() + 2, call.operands.end());
    return as_error(verification::capture_all(directory(call, "verification"), names, std::get<float>(s), call.out));
}

std::optional<ToolError> preview_command(const Invocation& call) {
    return as_error(verification::capture(directory(call, "verification/preview"), false, {}, 1.0f, call.out));
}

std::optional<ToolError> transition_command(const Invocation& call) {
    return as_error(verification::transition_frames(directory(call, "verification/transition"), call.out));
}

std::optional<ToolError> export_layout_command(const Invocation& call) {
    return as_error(verification::export_layout(directory(call, "assets/layout"), call.out));
}

std::optional<ToolError> validate_assets_command(const Invocation& call) {
    if (auto error = verification::validate_artwork()) return ToolError::text(std::move(*error));
    call.out << "All product views have current, validated artwork\n";
    return std::nullopt;
}

std::optional<ToolError> export_overlays_command(const Invocation& call) {
    auto s = scale(call, 4.0f);
    if (auto* error = std::get_if<ToolError>(&s)) return *error;
    return as_error(verification::export_overlays(directory(call, "assets/marketing"), std::get<float>(s), call.out));
}

}  // namespace commands

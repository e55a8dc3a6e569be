/*
 * Gathers system, host, audio and log facts into one block of text. The one-argument report picks
 * up the telemetry, format and process log of the running process and passes them to the
 * three-argument one, which joins the pieces. os() and host() do the reading and hand what they
 * find to helpers that work on plain values. No state is kept here, and a failed read turns into
 * fallback text.
 */
#include "maintenance/diagnostics.hpp"

#include <variant>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "maintenance/editor_log.hpp"
#include "norve/core/custom_state.hpp"
#include "norve/utils/files.hpp"
#include "params.hpp"
#include "presets/names.hpp"
#include "telemetry.hpp"

namespace diagnostics {

namespace {

constexpr std::string_view BLANKS = " \t\r\n\v\f";

std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(BLANKS);
    // Text of blanks alone has no first character to start from, and substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// One os-release value as the shell would read it: "double quotes" with backslash escapes,
// 'single quotes' taken literally, or a bare word with backslash escapes.
std::optional<std::string> unquote(std::string_view value) {
    std::string out;
    char quote = 0;  // the quote we are inside, or 0
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Tested before the backslash, so that inside single quotes a backslash stays an ordinary
        // character.
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else out += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            // Taking the next character here keeps an escaped quote from closing the value: "A
            // \"B\"" gives A "B". A backslash at the very end escapes nothing and is kept.
            out += value[++i];
        } else if (quote == '"') {
            if (c == '"') quote = 0;
            else out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            out += c;
        }
    }
    if (quote != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> pretty_name(std::optional<std::string_view> contents) {
    if (!contents || !norve_core::custom_state::is_valid_utf8(*contents)) return std::nullopt;
    constexpr std::string_view KEY = "PRETTY_NAME=";
    std::string_view rest = *contents;
    while (!rest.empty()) {
        // Without a final line feed, end is npos: substr then takes all that is left and rest
        // becomes empty, which ends the loop.
        const size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with(KEY)) continue;
        auto value = unquote(line.substr(KEY.size()));
        // The first line with the key decides; a badly quoted one is not skipped in favour of a
        // later one.
        if (!value) return std::nullopt;
        // Trimmed again because blanks inside the quotes survive the trim of the line.
        return std::string(trim(*value));
    }
    return std::nullopt;
}

std::string os_text(const std::optional<std::string>& version) {
    return fmt::format("Linux {}", version ? *version : "(version unknown)");
}

std::string os() {
    auto read = norve_utils::files::read_regular_file(OS_RELEASE, OS_RELEASE_MAX_BYTES);
    const auto* bytes = std::get_if<norve_utils::files::Bytes>(&read);
    if (!bytes) return os_text(std::nullopt);
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return os_text(pretty_name(text));
}

std::string host_from_executable(const std::filesystem::path& executable) {
    std::filesystem::path named = executable;
    // Climbs to the root, or to the empty parent of a relative path:
    // /A/Host.app/Contents/Tool.app/x meets Tool.app, then Host.app, and gives "Host".
    for (std::filesystem::path at = executable;;) {
        if (at.extension() == ".app") named = at;  // a higher bundle replaces a lower one
        const auto parent = at.parent_path();
        if (parent.empty() || parent == at) break;
        at = parent;
    }
    const std::string stem = presets::utf8_lossy(named.stem().string());
    return stem.empty() ? "unknown" : stem;
}

std::string host() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "unknown";
    return host_from_executable(executable);
}

std::string audio_text(uint32_t sample_rate, uint32_t frames) {
    if (sample_rate == 0 || frames == 0) return "not running";
    return fmt::format("{} Hz, {}-sample buffer", sample_rate, frames);
}

std::string report(const telemetry::Telemetry& telemetry, deliverable::Format format, const editor_log::Log* log) {
    // Two separate loads, so the pair may straddle a change of settings.
    const std::string audio = audio_text(telemetry.sample_rate.load(std::memory_order_relaxed),
                                         telemetry.frames.load(std::memory_order_relaxed));
    return fmt::format("{}\nOS: {} ({})\nHost: {}, {}\nAudio: {}\n{}", build_settings::product_line(), os(),
                       build_settings::ARCHITECTURE, host(), deliverable::format_word(format), audio,
                       editor_log::summary_of(log));
}

std::string report(const params::ProParams& parameters) {
    return report(*parameters.telemetry, deliverable::current(), editor_log::existing());
}

}  // namespace diagnostics

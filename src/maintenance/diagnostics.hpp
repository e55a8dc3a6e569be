// The support report the settings panel copies to the clipboard, and the host and system
// names the log header uses.
//
// The report is plain text, lines joined by a line feed and none at the end:
//   Quorva Amp Pro 2.0.0 (build 559, 1a2b3c4)
//   OS: Linux Debian GNU/Linux 12 (bookworm) (x86_64)
//   Host: Some Host, VST3
//   Audio: 48000 Hz, 128-sample buffer            ("not running" before the first block)
//   GPU: ... / Log: ... / Recent warnings and errors: ...   (editor_log::summary_of)
// Nothing fails outwards: every missing piece reads as its fallback text. Every call
// computes afresh and keeps nothing; report() runs on the editor's thread, host() and os()
// on whichever thread writes the process's first log line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/deliverable.hpp"

namespace params {
class ProParams;
}
namespace telemetry {
struct Telemetry;
}
namespace editor_log {
class Log;
}

namespace diagnostics {

// The system's description: PRETTY_NAME of os-release (Linux has no macOS system version
// file); only a regular file of at most this size is read.
inline constexpr const char* OS_RELEASE = "/etc/os-release";
inline constexpr uint64_t OS_RELEASE_MAX_BYTES = 64 * 1024;

std::string report(const params::ProParams& parameters);
// The same from its inputs: the telemetry record, the deliverable, and the process log
// (null when none was created).
std::string report(const telemetry::Telemetry& telemetry, deliverable::Format format, const editor_log::Log* log);

// "Linux {PRETTY_NAME}" or "Linux (version unknown)".
std::string os();
// The host application's name, or "unknown".
std::string host();

// Pure pieces of the above.
// PRETTY_NAME of os-release contents (quotes and escapes removed, white space trimmed);
// nothing when the contents are absent, not UTF-8, lack the key or quote it badly.
std::optional<std::string> pretty_name(std::optional<std::string_view> contents);
std::string os_text(const std::optional<std::string>& version);
// The outermost ".app" bundle around the executable, else the executable itself, without
// its extension; "unknown" when that leaves no name.
std::string host_from_executable(const std::filesystem::path& executable);
// "{rate} Hz, {frames}-sample buffer", or "not running" when either is 0.
std::string audio_text(uint32_t sample_rate, uint32_t frames);

}  // namespace diagnostics

// The process's log file: every warning and error of the product and of the framework's
// editor host, windows and GPU layer, plus the editor host's window lifecycle, appended as
// one line each to a file that every process of the user shares.
//
// Entry points (what a deliverable calls):
//   editor_log::install()           once per process, at the deliverable's first entry (the
//                                   plug-ins' load, the standalone host's start), so that
//                                   what is logged before any editor opens is kept too; the
//                                   editor factory calls it as well. Later calls do nothing.
//   editor_log::path(), shown(path) where the file is, and how to show it to the user.
//   editor_log::summary_of(existing())
//                                   the log part of the diagnostics report.
// Everything else reports through the framework's facade (NORVE_WARN and friends in
// norve/log/log.hpp) and never calls this module directly.
//
// The file is "Logs/Kestrune DSP/Quorva Amp Pro 2.log" in the per-user data folder
// (norve/utils/user_folders.hpp: $XDG_DATA_HOME, else ".local/share" in the home folder);
// above 1 MiB it becomes "Quorva Amp Pro 2 (previous).log" before the next line.
// Each process writes a header line before its first line, tags each line with its pid
// and format word, shows the home folder as "~", folds runs of one line into a repeat
// notice, writes at most 2000 warnings and errors, and keeps the latest 50 of them in
// memory for the report. The file is opened, appended to and closed for every line, so
// processes never hold it open; a line is one write, so lines of different processes do
// not mix. Failures are never reported outwards: the latest append's outcome is kept for
// the report.
//
// Threads: records arrive from any thread but the audio thread (the facade drops those);
// one lock per process serialises the counters, the queue and the append.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.hpp"
#include "maintenance/deliverable.hpp"
#include "norve/log/log.hpp"

namespace editor_log {

namespace fs = std::filesystem;

inline constexpr std::string_view LOG_FOLDER = "Logs";  // below the per-user Library folder
inline constexpr std::string_view FILE_NAME = build_settings::LOG_FILE;
inline constexpr std::string_view PREVIOUS_FILE_NAME = build_settings::PREVIOUS_LOG_FILE;
inline constexpr uint64_t ROTATE_AT_BYTES = 1'048'576;
inline constexpr uint32_t WARNING_CAP = 2000;
inline constexpr size_t RECENT_ENTRIES = 50;

// The one target that may log information: the editor host's window lifecycle.
inline constexpr std::string_view WINDOW_LIFECYCLE_TARGET = "norve_editor::window";

enum class Outcome : uint8_t { not_attempted, written, refused };

// A remembered warning or error: "{timestamp} {line}" and how often it came again.
struct Entry {
    std::string text;
    uint32_t repeats = 0;
    bool operator==(const Entry&) const = default;
};

struct State {
    std::string last_line;
    std::deque<Entry> recent;  // oldest first, at most RECENT_ENTRIES
    uint32_t repeats = 0;      // arrivals of last_line since it was written
    uint32_t warnings = 0;     // warning and error lines counted against the cap
    bool header_written = false;
    Outcome outcome = Outcome::not_attempted;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Who writes where: this process's values by default, a test's own through the seam.
struct Setup {
    uint32_t pid = 0;
    deliverable::Format format = deliverable::Format::vst3;
    std::optional<fs::path> path;     // no file at all when absent
    std::optional<std::string> home;  // the text shown as "~"
    Clock clock;

    static Setup process(deliverable::Format format);
};

class Log final : public norve_log::Logger {
public:
    explicit Log(Setup setup);

    bool enabled(norve_log::Level level, std::string_view target) const override;
    void log(const norve_log::Record& record) override;
    void flush() override {}

    const std::string& tag() const { return tag_; }  // "{pid} {format word}"
    const std::optional<fs::path>& path() const { return setup_.path; }
    const std::optional<std::string>& home() const { return setup_.home; }

    // A copy of the state, taken under the lock.
    State snapshot() const;

private:
    // Appends one line (and this process's header before its first) with the lock held.
    void write(State& state, std::string_view line, bool counts);
    std::string header(const std::string& stamp) const;

    Setup setup_;
    std::string tag_;
    mutable std::mutex lock_;
    State state_;
};

// Creates the process log (with deliverable::current()) and makes it the facade's logger
// with the maximum level "info". When another logger is installed already, the facade is
// left alone. Once per process; safe to race. The log lives in the module's storage and goes
// with it (unloaded, or the process ending), taken back from the facade first.
void install();
// The process log when it has been created and has not gone yet, else null.
Log* existing();

// The log file in the per-user data folder; absent without one.
std::optional<fs::path> path();
std::optional<fs::path> path_in(const std::optional<fs::path>& data_folder);
// The real home folder as text.
std::optional<std::string> home();

// text with the home folder written as "~" where a whole path component sequence matches
// it; unchanged without a home text, for an empty one and for the root folder.
std::string hide_home(std::string_view text, const std::optional<std::string>& home_text);
// A path as shown to users: hide_home of its text with the real home folder.
std::string shown(const fs::path& path);

// "2024-03-05 07:08:09.012Z" in UTC; a time before 1970 reads as the epoch.
std::string timestamp();
std::string timestamp(std::chrono::system_clock::time_point when);

// "GPU: ...\nLog: ...\nRecent warnings and errors:..." for the diagnostics report.
std::string summary_of(const Log* log);

}  // namespace editor_log

#include "maintenance/editor_log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "maintenance/diagnostics.hpp"
#include "norve/editor/adapter_note.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/user_folders.hpp"

namespace editor_log {

namespace {

using norve_log::Level;

// Warnings and errors pass from targets that begin with one of these; information only
// from the window-lifecycle target itself; debug and trace never.
constexpr std::string_view OWN_PREFIXES[] = {"quorva_amp_pro", "norve_editor", "norve_window", "norve_gpu",
                                             "norve_gpu_shader"};

constexpr std::string_view CAP_NOTICE = "(warning limit reached; this process writes no more of them)\n";

bool counts_toward_cap(Level level) { return level == Level::error || level == Level::warn; }

// Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras that start
// on 0000-03-01 so that the leap day falls at the end of each era year.
struct Date {
    int64_t year;
    unsigned month, day;
};

Date civil_from_days(int64_t days) {
    days += 719468;  // 0000-03-01 to 1970-01-01
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<uint64_t>(days - era * 146097);                          // 0..146096
    const uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const uint64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
    const int64_t year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Characters at which a path written in a message ends (or begins).
bool ends_path(char c) {
    constexpr std::string_view delimiters = "/ \t\r\n\"'`()[]{}<>,;:";
    return delimiters.find(c) != std::string_view::npos;
}

void rotate_when_full(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return;
    if (static_cast<uint64_t>(info.st_size) < ROTATE_AT_BYTES) return;
    (void)::rename(file.c_str(), (file.parent_path() / PREVIOUS_FILE_NAME).c_str());
}

}  // namespace

Setup Setup::process(deliverable::Format format) {
    return {static_cast<uint32_t>(::getpid()), format, editor_log::path(), editor_log::home(),
            [] { return std::chrono::system_clock::now(); }};
}

Log::Log(Setup setup)
    : setup_(std::move(setup)), tag_(fmt::format("{} {}", setup_.pid, deliverable::format_word(setup_.format))) {
    if (!setup_.clock) setup_.clock = [] { return std::chrono::system_clock::now(); };
}

bool Log::enabled(Level level, std::string_view target) const {
    switch (level) {
        case Level::error:
        case Level::warn:
            for (std::string_view prefix : OWN_PREFIXES)
                if (target.starts_with(prefix)) return true;
            return false;
        case Level::info: return target == WINDOW_LIFECYCLE_TARGET;
        case Level::debug:
        case Level::trace: return false;
    }
    return false;
}

void Log::log(const norve_log::Record& record) {
    if (!enabled(record.level, record.target)) return;
    const std::string line = hide_home(
        fmt::format("{:<5} {}: {}", norve_log::level_name(record.level), record.target, record.message), setup_.home);
    const bool counts = counts_toward_cap(record.level);

    const std::lock_guard guard(lock_);
    State& state = state_;
    if (line == state.last_line) {
        ++state.repeats;
        if (counts && !state.recent.empty()) ++state.recent.back().repeats;
        return;
    }
    if (state.repeats > 0) {
        const bool notice_counts = state.last_line.starts_with("WARN") || state.last_line.starts_with("ERROR");
        write(state, fmt::format("(this process's previous line repeated {} more times)", state.repeats),
              notice_counts);
        state.repeats = 0;
    }
    write(state, line, counts);
    // The queue keeps what the cap kept out of the file too: the report should still show it.
    if (counts) {
        if (state.recent.size() >= RECENT_ENTRIES) state.recent.pop_front();
        state.recent.push_back({fmt::format("{} {}", timestamp(setup_.clock()), line), 0});
    }
    state.last_line = line;
}

std::string Log::header(const std::string& stamp) const {
    return fmt::format("{} [{}] ==== {}, {} in {}, {} ({}), pid {}\n", stamp, tag_, build_settings::product_line(),
                       deliverable::format_word(setup_.format), diagnostics::host(), diagnostics::os(),
                       build_settings::ARCHITECTURE, setup_.pid);
}

void Log::write(State& state, std::string_view line, bool counts) {
    if (counts) {
        if (state.warnings >= WARNING_CAP) return;
        ++state.warnings;
    }
    const std::string stamp = timestamp(setup_.clock());
    std::string text;
    if (!state.header_written) {
        // Marked before the append: a header that was refused is not tried again, so a later
        // line of this process never carries a second one.
        state.header_written = true;
        text = header(stamp);
    }
    text += fmt::format("{} [{}] {}\n", stamp, tag_, line);
    if (counts && state.warnings == WARNING_CAP) text += CAP_NOTICE;

    if (!setup_.path) return;
    const fs::path& file = *setup_.path;
    rotate_when_full(file);
    (void)norve_utils::files::create_folders(file.parent_path());
    const bool appended =
        !norve_utils::files::append_file(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    state.outcome = appended ? Outcome::written : Outcome::refused;
}

State Log::snapshot() const {
    const std::lock_guard guard(lock_);
    return state_;
}

namespace {

std::atomic<Log*> process_log{nullptr};

// The process log, in the module's own storage: it goes when the module is unloaded or the
// process ends, taken back from the facade first, so a later record is dropped rather than
// written through a log that is gone. Installed at the deliverable's first entry, it goes
// after the module's background threads, which are joined first (background.hpp), and so
// hears them to the end. (A log on the heap would outlive an unloaded module, unreachable.)
struct Installed {
    Log log;
    explicit Installed(deliverable::Format format) : log(Setup::process(format)) {}
    ~Installed() {
        process_log.store(nullptr, std::memory_order_release);
        norve_log::uninstall(log);
    }
};

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        static Installed installed(deliverable::current());
        process_log.store(&installed.log, std::memory_order_release);
        if (norve_log::install(installed.log)) norve_log::set_max_level(norve_log::LevelFilter::info);
    });
}

Log* existing() { return process_log.load(std::memory_order_acquire); }

std::optional<fs::path> path() { return path_in(norve_utils::user_folders::data_folder()); }

std::optional<fs::path> path_in(const std::optional<fs::path>& data_folder) {
    if (!data_folder) return std::nullopt;
    return *data_folder / LOG_FOLDER / build_settings::VENDOR / FILE_NAME;
}

std::optional<std::string> home() {
    const auto folder = norve_utils::user_folders::home();
    if (!folder) return std::nullopt;
    return folder->string();
}

std::string hide_home(std::string_view text, const std::optional<std::string>& home_text) {
    if (!home_text) return std::string(text);
    std::string_view needle = *home_text;
    while (needle.size() > 1 && needle.back() == '/') needle.remove_suffix(1);
    // An empty home hides nothing, and "/" would turn every separator into "~".
    if (needle.empty() || needle == "/") return std::string(text);
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        const bool starts = at == 0 || ends_path(text[at - 1]);
        const bool whole = end == text.size() || ends_path(text[end]);
        if (at < from || !starts || !whole) continue;
        out.append(text.substr(from, at - from));
        out += '~';
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

std::string shown(const fs::path& path) { return hide_home(path.string(), home()); }

std::string timestamp() { return timestamp(std::chrono::system_clock::now()); }

std::string timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto since = when.time_since_epoch();
    const int64_t nanos = since.count() < 0 ? 0 : duration_cast<nanoseconds>(since).count();
    const int64_t seconds = nanos / 1'000'000'000;
    const int64_t millis = (nanos % 1'000'000'000) / 1'000'000;
    const Date date = civil_from_days(seconds / 86400);
    const int64_t in_day = seconds % 86400;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}Z", date.year, date.month, date.day, in_day / 3600,
                       in_day / 60 % 60, in_day % 60, millis);
}

std::string summary_of(const Log* log) {
    const std::string gpu = norve_editor::adapter_note(norve_editor::recorded_adapter());
    std::string file = "none";
    std::string recent;
    if (log && log->path()) {
        file = hide_home(log->path()->string(), log->home());
        if (log->snapshot().outcome == Outcome::refused) file = fmt::format("{} (this host refused the write)", file);
    }
    if (log) {
        for (const Entry& entry : log->snapshot().recent) {
            recent += entry.repeats > 0 ? fmt::format("\n  {} (repeated {} more times)", entry.text, entry.repeats)
                                        : fmt::format("\n  {}", entry.text);
        }
    }
    if (recent.empty()) recent = " none";
    return fmt::format("GPU: {}\nLog: {}\nRecent warnings and errors:{}", gpu, file, recent);
}

}  // namespace editor_log

// The process log through its seam (tag, path, home and clock of the test's own): folding of
// repeated lines, the warning cap, the recent queue, rotation, refused writes, the filter,
// timestamps, hiding the home folder, and two processes appending to one file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "maintenance/diagnostics.hpp"
#include "maintenance/editor_log.hpp"
#include "norve/editor/adapter_note.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace std::chrono;
using editor_log::Log;
using norve_log::Level;
using norve_log::Record;

// The default target of send(). It lies under a root that the filter lets through for warnings and
// errors.
constexpr std::string_view OWN = "quorva_amp_pro::test";

system_clock::time_point at_millis(int64_t millis) { return system_clock::time_point(milliseconds(millis)); }

// 2024-03-05 07:08:09.012Z
constexpr int64_t MARCH_5_2024 = 1709622489012;

// A file that does not exist gives an empty list, not a failure, so callers check the count before
// they index.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The part of a record line after "{timestamp} [{tag}] ".
std::string message_of(const std::string& line) {
    // The search stops at the first "] ", which closes the tag, so brackets later in the message
    // survive. A line without one comes back whole.
    const size_t close = line.find("] ");
    return close == std::string::npos ? line : line.substr(close + 2);
}

// Drops header lines by their "] ==== " mark, so the indexes in the tests count records and
// notices only.
std::vector<std::string> messages_after_header(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const auto& line : lines_of(file))
        if (line.find("] ==== ") == std::string::npos) out.push_back(message_of(line));
    return out;
}

// The member order matters: file is built from folder, so folder has to be declared first. The
// clock handed to the log captures this, so a Fixture must outlive its logs and must not be moved
// while one is in use. Time stands still unless a test changes now.
struct Fixture {
    test_support::TempFolder folder;
    system_clock::time_point now = at_millis(MARCH_5_2024);
    std::filesystem::path file = folder / "Logs" / "Kestrune DSP" / "Quorva Amp Pro 2.log";

    // The pid, format and home given here reappear in the expected texts: "[4242 VST3]" in the
    // tags and "~" in place of /home/al.
    editor_log::Setup setup(std::optional<std::filesystem::path> path) {
        return {4242, deliverable::Format::vst3, std::move(path), std::string("/home/al"), [this] { return now; }};
    }
    Log make() { return Log(setup(file)); }
};

// Goes straight to log() without asking enabled() first, so the log's own filtering is what gets
// tested.
void send(Log& log, Level level, std::string_view message, std::string_view target = OWN) {
    log.log(Record{level, target, message});
}

TEST(EditorLog, RepeatedLinesFoldIntoOneNotice) {
    struct Case {
        Level level;
        std::string_view line;
        // For the warning and error cases this is 3, as the notice uses up one of the capped lines
        // too. Info lines and their notice use none.
        uint32_t warnings;  // counted against the cap: the line, the notice, the new line
        bool queued;
    };
    const Case cases[] = {
        {Level::warn, "WARN  quorva_amp_pro::test: disk slow", 3, true},
        {Level::error, "ERROR quorva_amp_pro::test: disk slow", 3, true},
        {Level::info, "INFO  norve_editor::window: disk slow", 0, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        Log log = f.make();
        // Info records pass the filter only from this exact target; with OWN the info case would
        // write nothing.
        const std::string_view target = c.level == Level::info ? editor_log::WINDOW_LIFECYCLE_TARGET : OWN;
        // The first of the five is written and the other four are only counted. The different line
        // that follows brings out the notice, "4 more times", ahead of itself.
        for (int i = 0; i < 5; ++i) send(log, c.level, "disk slow", target);
        send(log, c.level, "then this", target);

        const auto messages = messages_after_header(f.file);
        ASSERT_EQ(messages.size(), 3u) << c.line;
        EXPECT_EQ(messages[0], c.line);
        EXPECT_EQ(messages[1], "(this process's previous line repeated 4 more times)");
        // "disk slow" has 9 characters, so cutting them off leaves the level and target prefix
        // that the new line shares.
        EXPECT_EQ(messages[2], fmt::format("{}then this", c.line.substr(0, c.line.size() - 9)));

        const auto state = log.snapshot();
        EXPECT_EQ(state.warnings, c.warnings) << c.line;
        // The count goes back to zero once the notice is out.
        EXPECT_EQ(state.repeats, 0u);
        const auto summary = editor_log::summary_of(&log);
        if (c.queued) {
            // The queue holds no entry for the notice. The repeated line keeps its single entry
            // with a count of 4, and "then this" is the second.
            ASSERT_EQ(state.recent.size(), 2u);
            EXPECT_EQ(state.recent[0].repeats, 4u);
            EXPECT_NE(summary.find(fmt::format("\n  2024-03-05 07:08:09.012Z {} (repeated 4 more times)\n  ", c.line)),
                      std::string::npos)
                << summary;
        } else {
            EXPECT_TRUE(state.recent.empty());
            EXPECT_TRUE(summary.ends_with("Recent warnings and errors: none")) << summary;
        }
    }
}

TEST(EditorLog, WarningCapStopsTheFileButNotTheQueue) {
    Fixture f;
    Log log = f.make();
    // Each message carries its own number, so none of them fold and every one counts against the
    // cap of 2000.
    for (int i = 1; i <= 2001; ++i) send(log, Level::warn, fmt::format("warning {}", i));
    send(log, Level::info, "window opened", editor_log::WINDOW_LIFECYCLE_TARGET);
    send(log, Level::error, "after the cap");

    const auto lines = lines_of(f.file);
    // The header is at index 0, so warning n sits at index n. Warning 2001 brings the cap notice
    // at index 2001, and the info line, which the cap does not cover, follows at 2002.
    ASSERT_EQ(lines.size(), 1u + 2000u + 1u + 1u);  // header, 2000 warnings, cap notice, the info line
    EXPECT_EQ(message_of(lines[2000]), "WARN  quorva_amp_pro::test: warning 2000");
    EXPECT_EQ(lines[2001], "(warning limit reached; this process writes no more of them)");
    EXPECT_EQ(message_of(lines[2002]), "INFO  norve_editor::window: window opened");

    const auto state = log.snapshot();
    // The error never reached the file, yet it is the last line and the newest queue entry. Past
    // the cap only the file writing of warnings and errors stops.
    EXPECT_EQ(state.last_line, "ERROR quorva_amp_pro::test: after the cap");
    ASSERT_EQ(state.recent.size(), editor_log::RECENT_ENTRIES);
    EXPECT_TRUE(state.recent.back().text.ends_with("after the cap"));
    // Warning 2001 is queued though the file lacks it. It stands right before the error because
    // the info line between them is not queued.
    EXPECT_TRUE(state.recent[state.recent.size() - 2].text.ends_with("warning 2001"));
}

TEST(EditorLog, QueueKeepsTheLatestFifty) {
    Fixture f;
    Log log = f.make();
    for (int i = 1; i <= 51; ++i) send(log, Level::warn, fmt::format("warning {}", i));
    const auto recent = log.snapshot().recent;
    ASSERT_EQ(recent.size(), 50u);
    // The 51st entry pushes out the oldest, so the queue now starts at warning 2.
    EXPECT_EQ(recent.front().text, "2024-03-05 07:08:09.012Z WARN  quorva_amp_pro::test: warning 2");
    EXPECT_TRUE(recent.back().text.ends_with("warning 51"));
}

TEST(EditorLog, RotatesAtOneMebibyte) {
    struct Case {
        uint64_t size;
        bool rotated;
    };
    // The limit is 1024 * 1024 = 1048576 bytes, and a file of exactly that size is already
    // rotated. One byte less is not.
    for (const Case c : {Case{1'048'576, true}, Case{1'048'575, false}}) {
        Fixture f;
        // The old file has to be there before the first record is sent, since its size decides
        // whether that record starts a new file.
        test_support::write_text(f.file, std::string(c.size, 'x'));
        Log log = f.make();
        send(log, Level::warn, "next");
        const auto previous = f.file.parent_path() / "Quorva Amp Pro 2 (previous).log";
        EXPECT_EQ(std::filesystem::exists(previous), c.rotated) << c.size;
        if (c.rotated) {
            EXPECT_EQ(std::filesystem::file_size(previous), c.size);
            EXPECT_EQ(lines_of(f.file).size(), 2u);  // header and the line
        } else {
            // The size that counts is the one before the write: 1048575 bytes plus the header and
            // the line end up over the limit without a rotation.
            EXPECT_GT(std::filesystem::file_size(f.file), c.size);
        }
    }
}

TEST(EditorLog, RefusedWriteIsReportedAndTheHeaderNotRepeated) {
    Fixture f;
    const auto blocker = f.folder / "blocked";
    const auto file = blocker / "Quorva Amp Pro 2.log";
    Log log(f.setup(file));
    const std::string plain = fmt::format("Log: {}\n", file.string());
    // With no write attempted yet, the path is shown without a remark.
    EXPECT_NE(editor_log::summary_of(&log).find(plain), std::string::npos);  // before any write

    // A plain file stands where the log's parent folder belongs, so the folder cannot be made and
    // the write fails.
    test_support::write_text(blocker, "a file where the folder should be");
    send(log, Level::warn, "first");
    EXPECT_EQ(log.snapshot().outcome, editor_log::Outcome::refused);
    EXPECT_NE(editor_log::summary_of(&log).find(fmt::format("Log: {} (this host refused the write)\n", file.string())),
              std::string::npos);

    // The refusal is not final: once the folder can be made, the next record is written and the
    // remark leaves the summary.
    std::filesystem::remove(blocker);
    send(log, Level::warn, "second");
    EXPECT_EQ(log.snapshot().outcome, editor_log::Outcome::written);
    EXPECT_NE(editor_log::summary_of(&log).find(plain), std::string::npos);
    const auto lines = lines_of(file);
    // One line only. The header went with the refused first write and is not tried again, and the
    // first warning is not written later either.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(message_of(lines[0]), "WARN  quorva_amp_pro::test: second");
}

TEST(EditorLog, HeaderAndRecordLines) {
    Fixture f;
    Log log = f.make();
    send(log, Level::error, "it broke");
    const auto lines = lines_of(f.file);
    ASSERT_EQ(lines.size(), 2u);
    // The pid shows twice, in the tag and at the end of the header. Both come from the setup, not
    // from the running process.
    EXPECT_EQ(lines[0], fmt::format("2024-03-05 07:08:09.012Z [4242 VST3] ==== {}, VST3 in {}, {} (x86_64), pid 4242",
                                    build_settings::product_line(), diagnostics::host(), diagnostics::os()));
    EXPECT_EQ(lines[1], "2024-03-05 07:08:09.012Z [4242 VST3] ERROR quorva_amp_pro::test: it broke");
    // Only the seven hex digits are left open. A new version or build number has to be changed
    // here as well.
    EXPECT_TRUE(std::regex_match(build_settings::product_line(),
                                 std::regex(R"(Quorva Amp Pro 2\.0\.0 \(build 559, [0-9a-f]{7}\))")));
}

// The path decides only whether there is a file. Counting and queueing go on without one, and the
// outcome stays not_attempted rather than refused.
TEST(EditorLog, WithoutAPathRecordsAreStillCountedAndQueued) {
    Fixture f;
    Log log(f.setup(std::nullopt));
    send(log, Level::warn, "nowhere to go");
    const auto state = log.snapshot();
    EXPECT_EQ(state.warnings, 1u);
    EXPECT_EQ(state.recent.size(), 1u);
    EXPECT_EQ(state.outcome, editor_log::Outcome::not_attempted);
    EXPECT_NE(editor_log::summary_of(&log).find("\nLog: none\n"), std::string::npos);
}

TEST(EditorLog, Filter) {
    struct Case {
        Level level;
        std::string_view target;
        bool passes;
    };
    // Warnings and errors pass by how the target starts: "norve_gpu_shader" gets through on its
    // prefix, "xquorva_amp_pro" does not. Info needs the exact window target, so even
    // "norve_editor::window::x" fails. Debug and trace do not pass.
    const Case cases[] = {
        {Level::error, "quorva_amp_pro", true},
        {Level::warn, "quorva_amp_pro::presets", true},
        {Level::warn, "norve_editor", true},
        {Level::warn, "norve_window::x11", true},
        {Level::warn, "norve_gpu", true},
        {Level::error, "norve_gpu_shader", true},
        {Level::error, "mesa", false},
        {Level::warn, "xquorva_amp_pro", false},
        {Level::info, "norve_editor::window", true},
        {Level::info, "norve_editor::window::x", false},
        {Level::info, "norve_editor", false},
        {Level::info, "quorva_amp_pro", false},
        {Level::debug, "quorva_amp_pro", false},
        {Level::trace, "norve_editor::window", false},
    };
    Fixture f;
    Log log = f.make();
    for (const auto& c : cases)
        EXPECT_EQ(log.enabled(c.level, c.target), c.passes) << norve_log::level_name(c.level) << " " << c.target;
    // log() applies the filter itself. A dropped record does not create the file either, so no
    // header appears for it.
    send(log, Level::debug, "never");
    send(log, Level::error, "never", "mesa");
    EXPECT_FALSE(std::filesystem::exists(f.file));
}

TEST(EditorLog, Timestamps) {
    struct Case {
        int64_t millis;
        std::string_view text;
    };
    // The 2000 case is the last millisecond of a leap day. The 2100 case is 47541 whole days after
    // 1970, which is March 1 only if 2100 has no February 29. Times before 1970 are held at the
    // epoch.
    const Case cases[] = {
        {MARCH_5_2024, "2024-03-05 07:08:09.012Z"},
        {951782400000 + 86399999, "2000-02-29 23:59:59.999Z"},
        {4107542400000, "2100-03-01 00:00:00.000Z"},  // 2100 is no leap year
        {0, "1970-01-01 00:00:00.000Z"},
        {-1, "1970-01-01 00:00:00.000Z"},
        {-86400000LL * 365 * 30, "1970-01-01 00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(editor_log::timestamp(at_millis(c.millis)), c.text) << c.millis;
}

TEST(EditorLog, HomeFolderShownAsTilde) {
    struct Case {
        std::optional<std::string> home;
        std::string_view text;
        std::string_view shown;
    };
    // The home folder is replaced only as a whole path: "/home/alice" merely begins with it, and
    // in "/mnt/home/al" it is not at the start. Quotes and colons may border it, and each
    // occurrence is replaced. A trailing slash on the home makes no difference, while "/", an
    // empty home or none at all hide nothing.
    const Case cases[] = {
        {"/home/al", "/home/al/.local/share/Logs", "~/.local/share/Logs"},
        {"/home/al", "/home/al", "~"},
        {"/home/al", "/home/alice/x", "/home/alice/x"},
        {"/home/al", "/mnt/home/al/x", "/mnt/home/al/x"},
        {"/home/al", "open \"/home/al/a\" and '/home/al': no", "open \"~/a\" and '~': no"},
        {"/home/al", "/home/al/x:/home/al/y", "~/x:~/y"},
        {"/home/al/", "/home/al/x", "~/x"},
        {"/", "/usr/lib/x", "/usr/lib/x"},
        {"", "/usr/lib/x", "/usr/lib/x"},
        {std::nullopt, "/home/al/x", "/home/al/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor_log::hide_home(c.text, c.home), c.shown) << c.home.value_or("(none)") << " " << c.text;

    Fixture f;
    Log log = f.make();
    // The home folder is hidden before the record goes to the file and to the queue, so a report
    // built from the queue does not show it.
    send(log, Level::warn, "cannot read /home/al/ir.wav");
    EXPECT_EQ(messages_after_header(f.file).back(), "WARN  quorva_amp_pro::test: cannot read ~/ir.wav");
    EXPECT_TRUE(log.snapshot().recent.back().text.ends_with("cannot read ~/ir.wav"));
}

TEST(EditorLog, GpuNote) {
    struct Case {
        norve_editor::Adapter adapter;
        std::string_view note;
    };
    // The last two strings form the driver part. With both empty it is left out, and with only the
    // second there is no stray space before it.
    const Case cases[] = {
        {{"llvmpipe", "OpenGL", "cpu", "", ""}, "llvmpipe (OpenGL, cpu)"},
        {{"llvmpipe", "OpenGL", "cpu", "Mesa", "23.0"}, "llvmpipe (OpenGL, cpu), driver Mesa 23.0"},
        {{"Radeon", "OpenGL", "discrete", "", "4.6"}, "Radeon (OpenGL, discrete), driver 4.6"},
    };
    EXPECT_EQ(norve_editor::adapter_note(std::nullopt), "none (see the log)");
    for (const auto& c : cases) EXPECT_EQ(norve_editor::adapter_note(c.adapter), c.note);
}

TEST(EditorLog, TwoProcessesAppendingLeaveWholeLines) {
    Fixture f;
    // Kept below the other limits: 400 warnings per process is under the cap of 2000, and 800
    // lines of less than 400 bytes stay well under the size that rotates the file.
    constexpr int LINES = 400;
    const std::string payload(300, 'p');
    pid_t children[2] = {};
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // The child must leave through _exit. A normal return would run the fixture's destructor
        // and remove the folder while the others still use it, and would carry on with the test
        // run in the child.
        if (children[child] == 0) {
            editor_log::Setup setup = f.setup(f.file);
            // Replaces the fixture's fixed 4242, so that each child tags its lines with its own
            // pid.
            setup.pid = static_cast<uint32_t>(::getpid());
            Log log(std::move(setup));
            for (int i = 0; i < LINES; ++i) send(log, Level::warn, fmt::format("child {} line {} {}", child, i, payload));
            ::_exit(log.snapshot().outcome == editor_log::Outcome::written ? 0 : 1);
        }
    }
    // Both children must have ended before the file is read, or the counts could fall short.
    for (pid_t child : children)
        EXPECT_EQ(test_support::exit_code(test_support::wait_child(child, "an appending child to end")), 0);
    // Exactly 300 payload characters are required, so a line cut short or mixed with another fails
    // to match. Group 3, the child's number, is set only for warnings, which is how the loop below
    // tells them from headers.
    const std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z \[(\d+) VST3\] )"
                            R"((==== .*|WARN  quorva_amp_pro::test: child (\d) line (\d+) p{300}))");
    int counted[2] = {};
    int headers = 0;
    for (const auto& line : lines_of(f.file)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << line.substr(0, 120);
        if (match[3].matched) ++counted[std::stoi(match[3])];
        else ++headers;
    }
    // One header for each process, as each child has a Log of its own.
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(counted[0], LINES);
    EXPECT_EQ(counted[1], LINES);
}

TEST(EditorLog, InstallLeavesAnEarlierLoggerAlone) {
    // In a child process: the facade's logger is process-wide and cannot be taken back.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct Quiet final : norve_log::Logger {
            bool enabled(Level, std::string_view) const override { return true; }
            void log(const Record&) override {}
            void flush() override {}
        };
        // The facade keeps the address of this object, so it is static and stays valid until the
        // child exits.
        static Quiet quiet;
        norve_log::install(quiet);
        norve_log::set_max_level(norve_log::LevelFilter::warn);
        // Called twice to show that a repeat does no harm. The earlier logger and its maximum
        // level must both stay, yet existing() must still return the editor's own log.
        editor_log::install();
        editor_log::install();
        const bool kept = norve_log::installed() == &quiet && norve_log::max_level() == norve_log::LevelFilter::warn &&
                          editor_log::existing() != nullptr;
        ::_exit(kept ? 0 : 1);
    }
    EXPECT_EQ(test_support::exit_code(test_support::wait_child(child, "the installing child to end")), 0);
}

}  // namespace

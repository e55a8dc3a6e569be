// A tool ended halfway by a quit signal (Ctrl+C, a kill, the terminal closing) leaves nothing
// behind and loses nothing: the real program is started on a long job, signalled once its
// work is seen in progress (a temporary or a first file in the folder, waited for with a
// deadline, never a fixed sleep), and must end by that signal as a shell expects (128 + its
// number), say so on standard error, and leave the folder's earlier files byte for byte with
// no temporary and no folder it made left empty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commands/render.hpp"
#include "dialogs/spawn.hpp"
#include "presets.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/temp_folder.hpp"
#include "support/video_probe.hpp"

namespace {

namespace fs = std::filesystem;

struct QuitSignal {
    int number;
    const char* name;
    int shell_status;  // what a shell's $? shows for a program it ended
};
constexpr QuitSignal QUIT_SIGNALS[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

// The program started on `args` with the quit signals at their default action (as a shell
// starts it in the foreground), its standard error kept in `error_file`.
pid_t start_program(const std::vector<std::string>& args, const fs::path& error_file) {
    std::vector<std::string> words{QUORVA_STANDALONE_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t quit, none;
    sigemptyset(&quit);
    sigemptyset(&none);
    for (const auto& signal : QUIT_SIGNALS) sigaddset(&quit, signal.number);
    posix_spawnattr_setsigdefault(&attributes, &quit);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    setenv("LP_NUM_THREADS", "1", 1);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether something in the folder tree satisfies `seen`, polled until the program ends or a
// minute passes (a deadline for a broken build, not a timing the test relies on).
bool wait_for(pid_t pid, const fs::path& folder, const std::function<bool(const fs::path&)>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (seen(it->path())) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool is_temporary(const fs::path& path) { return path.filename().string().ends_with(".saving"); }

// Signals the program and waits for it: the status a shell would show.
int interrupt(pid_t pid, int signal) {
    ::kill(pid, signal);
    return test_support::exit_code(test_support::wait_child(pid, "the interrupted program to end"));
}

// Everything under the folder: each file's size and a hash of its bytes (a failure shows
// these, not a video's bytes), each folder as "/".
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string bytes = it->is_directory() ? std::string() : test_support::read_text(it->path());
        found[fs::relative(it->path(), folder).string()] =
            it->is_directory() ? "/" : fmt::format("{} bytes, hash {:x}", bytes.size(), std::hash<std::string>{}(bytes));
    }
    return found;
}

// A recording long enough that no render ends before its signal: minutes of 8-bit mono.
void write_long_recording(const fs::path& file, uint32_t seconds) {
    constexpr uint32_t RATE = 48000;
    const uint32_t samples = RATE * seconds;
    std::vector<uint8_t> bytes;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    text("RIFF");
    u32(36 + samples);
    text("WAVE");
    text("fmt ");
    u32(16);
    u32(1 | (1u << 16));  // PCM, one channel
    u32(RATE);
    u32(RATE);           // bytes per second
    u32(1 | (8u << 16));  // block of one byte, 8 bits
    text("data");
    u32(samples);
    for (uint32_t i = 0; i < samples; ++i) bytes.push_back(uint8_t(128 + std::lround(60 * std::sin(0.0144 * i))));
    test_support::write_bytes(file, bytes);
}

TEST(InterruptedTools, ARenderLeavesTheEarlierOutputAndNoTemporary) {
    test_support::TempFolder dir;
    write_long_recording(dir / "long.wav", 300);
    fs::create_directories(dir / "out");
    test_support::write_text(dir / "out/take.wav", "the earlier render");
    const auto before = contents(dir / "out");
    for (const auto& signal : QUIT_SIGNALS) {
        const pid_t pid = start_program({"render", "init", (dir / "long.wav").string(), (dir / "out/take.wav").string()},
                                        dir / "err");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for(pid, dir / "out", is_temporary)) << signal.name;
        EXPECT_EQ(interrupt(pid, signal.number), signal.shell_status) << signal.name;
        EXPECT_EQ(contents(dir / "out"), before) << signal.name;
        EXPECT_EQ(test_support::read_text(dir / "err"), fmt::format("Error: \"interrupted by {}\"\n", signal.name));
    }
}

// Presets finished before the signal stay (each whole); the earlier ones are untouched, no
// temporary is left, and the folders the import made go when it had put nothing in them yet.
TEST(InterruptedTools, AnImportKeepsEveryEarlierPresetAndLeavesNoTemporary) {
    test_support::TempFolder dir;
    for (int i = 0; i < 2000; ++i)
        test_support::write_text(dir / fmt::format("legacy/P{}.xml", i),
                                 fmt::format("<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" value=\"{}\"/>"
                                             "</APVTSQuorvaAmpPro>",
                                             i % 10));
    test_support::write_text(dir / "presets/Earlier.norvepreset", "an earlier preset, kept as it is");
    const auto before = contents(dir / "presets");
    struct Case {
        const char* destination;
        std::function<bool(const fs::path&)> in_progress;
    };
    const Case cases[] = {
        // Into the existing folder, signalled as the first preset appears.
        {"", [](const fs::path& p) { return p.extension() == ".norvepreset" && p.stem() != "Earlier"; }},
        // Into new folders, signalled as soon as the first of them is there.
        {"new/deeper", [](const fs::path& p) { return p.filename() == "new"; }},
    };
    for (const auto& c : cases) {
        for (const auto& signal : QUIT_SIGNALS) {
            const fs::path destination = dir / "presets" / c.destination;
            const pid_t pid =
                start_program({"import-legacy-presets", (dir / "legacy").string(), destination.string()}, dir / "err");
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(wait_for(pid, dir / "presets", c.in_progress)) << signal.name;
            EXPECT_EQ(interrupt(pid, signal.number), signal.shell_status) << signal.name;
            const auto after = contents(dir / "presets");
            for (const auto& [name, bytes] : before) EXPECT_EQ(after.at(name), bytes) << name;
            presets::Library library;
            library.user_folder = destination;
            for (const auto& [name, bytes] : after) {
                const fs::path path = dir / "presets" / name;
                EXPECT_FALSE(is_temporary(path)) << name;
                if (bytes == "/") {
                    EXPECT_FALSE(fs::is_empty(path)) << name << " " << signal.name;
                }
            }
            for (const auto& entry : library.entries()) {
                if (entry.kind != presets::EntryKind::User || entry.name == "Earlier") continue;
                EXPECT_TRUE((std::holds_alternative<std::optional<norve_core::state_blob::DeserializedState>>(
                    library.state(entry))))
                    << entry.name;
            }
            EXPECT_EQ(test_support::read_text(dir / "err"), fmt::format("Error: \"interrupted by {}\"\n", signal.name));
            // The next case starts from the earlier presets alone.
            for (const auto& [name, bytes] : after)
                if (!before.contains(name)) fs::remove_all(dir / "presets" / name);
        }
    }
}

// Whether a process still runs with the folder in its command line (an encoder left behind).
bool process_writes_into(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string command = test_support::read_text(it->path() / "cmdline");
        if (command.find(folder.string()) != std::string::npos && it->path().filename() != std::to_string(::getpid()))
            return true;
    }
    return false;
}

// A walkthrough that succeeded, run again into its folder and interrupted while it encodes:
// the earlier video, audio and descriptions stay as they were, the video still reads, and
// the encoder ends with the program.
TEST(InterruptedTools, AWalkthroughRunAgainKeepsTheEarlierSet) {
    if (!dialogs::find_program("ffmpeg") || !dialogs::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    test_support::TempFolder dir;
    std::vector<float> di(48000 * 30);
    for (size_t i = 0; i < di.size(); ++i) di[i] = float(0.2 * std::sin(2.0 * M_PI * 110.0 * double(i) / 48000));
    ASSERT_FALSE(render::write_mono(dir / "di.wav", 48000, di));
    test_support::write_text(dir / "short.json", R"({"duration": 0.2, "events": []})");
    test_support::write_text(dir / "long.json", R"({"duration": 30, "events": []})");
    const fs::path out = dir / "out";
    const auto run = [&](const char* timeline) {
        return start_program({"walkthrough", (dir / timeline).string(), (dir / "di.wav").string(), out.string(),
                              "--scale", "0.5", "--fps", "10"},
                             dir / "err");
    };
    const pid_t first = run("short.json");
    ASSERT_EQ(test_support::exit_code(test_support::wait_child(first, "the first walkthrough to end")), 0)
        << test_support::read_text(dir / "err");
    const auto before = contents(out);
    for (const char* name : {"ui.mp4", "audio.wav", "manifest.json", "render.json"}) ASSERT_TRUE(before.contains(name)) << name;
    for (const auto& signal : QUIT_SIGNALS) {
        const pid_t pid = run("long.json");
        ASSERT_GT(pid, 0);
        // Signalled once the audio's temporary is there: the encoder has started before it.
        ASSERT_TRUE(wait_for(pid, out, [](const fs::path& p) {
            return is_temporary(p) && p.filename().string().starts_with(".audio.wav.");
        })) << signal.name;
        EXPECT_EQ(interrupt(pid, signal.number), signal.shell_status) << signal.name;
        EXPECT_EQ(contents(out), before) << signal.name;
        EXPECT_EQ(test_support::probe_video(out / "ui.mp4"), "432,238,2\n") << signal.name;
        EXPECT_FALSE(process_writes_into(out)) << signal.name;
    }
}

}  // namespace

// The image tool words through the program's dispatcher, into temporary folders, with their
// exact lines; the artwork check against a stale package built here.
#include "verification.hpp"
#include "verification/transition.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fmt/format.h>
#include <regex>

#include <gtest/gtest.h>

#include "artwork/fixture.hpp"
#include "commands/editor_tools.hpp"
#include "entry/editor_tools.hpp"
#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::run_tool;
using test_support::TempFolder;

const bool pinned = [] { return ::setenv("LP_NUM_THREADS", "1", 1) == 0; }();
// The words run in this process, as the program's host module runs them.
[[maybe_unused]] const bool linked = [] { return (commands::editor_tools() = &commands::run_editor_tool) != nullptr; }();

// The list is built on first use and then shared by the tests. Only the names outlive the lambda;
// the temporary fixtures folder goes when it returns. If building the cases fails the list stays
// empty, so loops over it would check nothing.
const std::vector<std::string>& case_names() {
    static const std::vector<std::string> names = [] {
        TempFolder fixtures;
        auto built = verification::cases(fixtures.path());
        std::vector<std::string> out;
        if (auto* list = std::get_if<std::vector<verification::Case>>(&built))
            for (const auto& c : *list) out.push_back(c.full_name());
        return out;
    }();
    return names;
}

TEST(Words, PreviewCapturesEveryCase) {
    ASSERT_TRUE(pinned);
    TempFolder dir;
    const fs::path out = dir / "preview";
    const auto run = run_tool(QUORVA_SOURCE_DIR, {"preview", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& name : case_names())
        expected.push_back(fmt::format("{}/{}.png — placeholder artwork; CPU/GPU geometry agrees", out.string(), name));
    // The fixed count catches an empty or shortened case list, which the comparison below could
    // not tell from a correct one if the tool lost the same cases. Adding or removing a case means
    // changing it.
    ASSERT_EQ(expected.size(), 35u);
    EXPECT_EQ(lines_of(run.out), expected);
    for (const std::string& name : case_names()) EXPECT_TRUE(fs::is_regular_file(out / (name + ".png"))) << name;
}

TEST(Words, ExportOverlaysWritesAFolderPerCase) {
    TempFolder dir;
    const fs::path out = dir / "marketing";
    const auto run = run_tool(QUORVA_SOURCE_DIR, {"export-overlays", out.string(), "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& name : case_names()) expected.push_back(fmt::format("{}/{} — native layer at 1×", out.string(), name));
    EXPECT_EQ(lines_of(run.out), expected);
    for (const std::string& name : case_names()) {
        EXPECT_TRUE(fs::is_regular_file(out / name / "overlay.png")) << name;
        const std::string manifest = test_support::read_text(out / name / "layout.json");
        // The manifest is compared as text, not parsed, so the order of the first two keys and the
        // two-space indent are part of what is checked, as is the missing line break at the end.
        EXPECT_EQ(manifest.rfind("{\n  \"schema\": 2,\n  \"view\": ", 0), 0u) << name;
        EXPECT_NE(manifest.back(), '\n');
    }
}

TEST(Words, RefusedScalesAndCasesLeaveNoFolder) {
    TempFolder dir;
    struct Row {
        std::vector<std::string> args;
        std::string error;
    };
    // "NaN" parses as a number and is refused by the range check, with its message in quotes;
    // "two" and "abc" already fail in the parser, whose message has no quotes.
    const Row rows[] = {
        {{"export-overlays", (dir / "a").string(), "0.5"}, "Error: \"Overlay scale must be between 1 and 8\"\n"},
        {{"capture", (dir / "a").string(), "0.4"}, "Error: \"Capture scale must be between 0.5 and 8\"\n"},
        {{"capture", (dir / "a").string(), "NaN"}, "Error: \"Capture scale must be between 0.5 and 8\"\n"},
        {{"capture", (dir / "a").string(), "two"}, "Error: invalid character in number (scale two)\n"},
        {{"export-overlays", (dir / "a").string(), "abc"}, "Error: invalid character in number (scale abc)\n"},
        // A case that does not exist fails the capture after its folder was made: the new
        // folders go with the failure.
        {{"capture", (dir / "a/b").string(), "1", "nosuchcase"}, ""},
    };
    for (const Row& r : rows) {
        const auto run = run_tool(QUORVA_SOURCE_DIR, r.args);
        EXPECT_EQ(run.status, 1) << r.args[2];
        // A row without an error text is checked only for its exit status and for the folder.
        if (!r.error.empty()) {
            EXPECT_EQ(run.err, r.error) << r.args[2];
        }
        // The check is on the topmost new folder, so for "a/b" both levels must be gone, not just
        // the inner one.
        EXPECT_FALSE(fs::exists(dir / "a")) << r.args[2] << run.err;
    }
}

// The folder's name holds an ESC and a line break: each line names its file escaped, as the
// errors would, and stays one line.
TEST(Words, ExportLayoutWritesTheFourViews) {
    TempFolder dir;
    // The hex escape ends at "1b" because the next letter, o, is not a hex digit. A name going on
    // with a letter from a to f would be swallowed into the escape.
    const fs::path out = dir / "lay\x1bout\n";
    const auto run = run_tool(QUORVA_SOURCE_DIR, {"export-layout", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 4u);
    const char* views[] = {"amp", "pedals", "cab-model", "cab-ir"};
    for (size_t i = 0; i < 4; ++i) {
        const std::string path = (out / fmt::format("{}.json", views[i])).string();
        const std::string shown = dir.path().string() + fmt::format("/lay\\u{{1b}}out\\n/{}.json", views[i]);
        // The inner replace puts a backslash before each regex metacharacter of the path ($&
        // stands for the matched character), so dots, braces and backslashes match only
        // themselves. After the path come one space and 64 lowercase hex digits.
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::regex_replace(shown, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                          " [0-9a-f]{64}")))
            << lines[i];
        // The committed manifests are exactly what the word writes.
        EXPECT_EQ(test_support::read_text(path),
                  test_support::read_text(fs::path(QUORVA_SOURCE_DIR) / "assets/layout" / fmt::format("{}.json", views[i])))
            << views[i];
    }
}

TEST(Words, ValidateAssetsChecksTheEmbeddedArtwork) {
    const auto run = run_tool(QUORVA_SOURCE_DIR, {"validate-assets"});
    // Which branch runs depends on the artwork built into the test program, so one build exercises
    // only one of the two outcomes.
    if (artwork::scenes().empty()) {
        // A build without a baked package has nothing to show for the first view.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Error: \"Missing baked view: amp\"\n");
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "All product views have current, validated artwork\n");
    }
}

TEST(Words, AStalePackageIsRefused) {
    fixture::Payload payload;
    // One small scene per view over one shared set of images, baked for another layout.
    artwork::Scene baked = fixture::small_scene(payload);
    // The hash is set before the scene is copied, so all four copies carry it. Only their view
    // name changes afterwards.
    baked.payload_sha256 = fixture::payload_sha256(baked, payload.bytes);
    std::vector<artwork::Scene> scenes;
    for (const char* view : {"amp", "pedals", "cab-model", "cab-ir"}) {
        scenes.push_back(baked);
        scenes.back().view = view;
    }
    const std::vector<uint8_t> package = fixture::package(fixture::header(scenes), payload.bytes);
    // All four scenes come from the same baked one, but the error names just the first view, amp.
    EXPECT_EQ(verification::validate_artwork(package), "Stale artwork geometry: amp");
}

TEST(Words, TransitionWritesThePlayerAfterTheArtworkCheck) {
    TempFolder dir;
    const fs::path out = dir / "transition";
    const auto run = run_tool(QUORVA_SOURCE_DIR, {"transition", out.string()});
    if (artwork::scenes().empty()) {
        EXPECT_EQ(run.err, "Error: \"Missing baked view: amp\"\n");
        // The artwork is checked before the output folder is created, so a refusal leaves nothing
        // on disk.
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out).back(), fmt::format("{}/index.html — plays them back", out.string()));
    EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
}

// A tool process lists user presets from a folder of its own and leaves nothing behind: this
// test runs the layout export in a process of its own over an empty temporary directory.
TEST(Words, AToolProcessRemovesItsPrivatePresetFolder) {
    TempFolder dir;
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    // On Linux this link points to the running executable, so the child is this same test program,
    // narrowed by the filter to one test.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string tmpdir = "TMPDIR=" + temp.string();
    // posix_spawn takes pointers to non-const characters, hence the casts. The arrays hold only
    // pointers, so self and tmpdir must stay alive until the call returns.
    std::vector<char*> argv = {const_cast<char*>(self.c_str()),
                               const_cast<char*>("--gtest_filter=Words.ExportLayoutWritesTheFourViews"), nullptr};
    std::vector<char*> env = {const_cast<char*>(tmpdir.c_str())};
    // The inherited TMPDIR is dropped, so the new value is the only one the child can find. The
    // rest is passed on, including the thread setting made at startup.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output (descriptor 1) is redirected. The file lies beside tmp, not in it, or
    // the final emptiness check would find it.
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means the child was started.
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The wait must come before the folder is looked at, since the child may hold files there
    // until it exits.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test_support::read_text(dir / "out.txt");
    // The exit status is not enough: a filter that matches no test can also end with 0. This line
    // proves that one test ran, so renaming that test without changing the filter fails here.
    EXPECT_NE(test_support::read_text(dir / "out.txt").find("[  PASSED  ] 1 test."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp));
}

// The moves reach the page's script as compact name and frame count pairs in the order given,
// without spaces, since the text is compared exactly.
TEST(Page, TheMovesInOrder) {
    const std::string page = verification::carousel_page({{"up", 16}, {"down", 16}, {"jump", 22}, {"empty", 19}, {"bypass", 16}});
    EXPECT_NE(page.find(R"(const MOVES = [["up",16],["down",16],["jump",22],["empty",19],["bypass",16]];)"), std::string::npos);
    EXPECT_NE(page.find("<title>Quorva Amp Pro — pedal carousel</title>"), std::string::npos);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
}

}  // namespace

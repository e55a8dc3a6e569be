// The commands that draw the editor run through the real program, which loads its host
// module for them: an image word (the layout export, the cheapest) and a tiny walkthrough
// video. The program's other tool commands must keep starting without that module
// (program_libraries_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/render.hpp"
#include "dialogs/spawn.hpp"
#include "support/shell_run.hpp"
#include "support/temp_folder.hpp"
#include "support/video_probe.hpp"

namespace {

namespace fs = std::filesystem;

// The program on `args`, each quoted for the shell (the test's own folders, no quotes in them).
test_support::ShellRun run_program(const std::vector<std::string>& args) {
    std::string command = "LP_NUM_THREADS=1 '" + std::string(QUORVA_STANDALONE_PROGRAM) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return test_support::run_shell(command);
}

TEST(EditorTools, TheProgramRunsAnImageWord) {
    test_support::TempFolder dir;
    const fs::path out = dir.path() / "layout";
    const test_support::ShellRun run = run_program({"export-layout", out.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* view : {"amp", "pedals", "cab-model", "cab-ir"})
        EXPECT_TRUE(fs::is_regular_file(out / (std::string(view) + ".json"))) << view << "\n" << run.output;
}

TEST(EditorTools, TheProgramRendersAWalkthroughVideo) {
    if (!dialogs::find_program("ffmpeg") || !dialogs::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    test_support::TempFolder dir;
    std::vector<float> di(9600);
    for (size_t i = 0; i < di.size(); ++i) di[i] = float(0.2 * std::sin(2.0 * M_PI * 110.0 * double(i) / 48000));
    ASSERT_FALSE(render::write_mono(dir.path() / "di.wav", 48000, di));
    test_support::write_text(dir.path() / "t.json",
                             R"({"duration": 0.2, "events": [{"time": 0.1, "kind": "tab", "tab": "pedals"}]})");
    const fs::path out = dir.path() / "out";
    const test_support::ShellRun run = run_program({"walkthrough", (dir / "t.json").string(), (dir / "di.wav").string(),
                                                    out.string(), "--scale", "0.5", "--fps", "10"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(test_support::probe_video(out / "ui.mp4"), "432,238,2\n") << run.output;
    EXPECT_TRUE(fs::is_regular_file(out / "manifest.json"));
}

}  // namespace

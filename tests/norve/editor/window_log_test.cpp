// The log file after a normal run: an editor window opened and closed under Xvfb leaves its
// lifecycle lines (the one kind of information the log keeps) in the file of the user's data
// folder, so the file exists and the diagnostics report has something to say.
// Its own executable: the logger is installed once per process, with this test's folders.
// The product's headers before Xlib, whose macros (None, Status) would break their names.
#include "maintenance/editor_log.hpp"
#include "norve/core/params.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include "x_display.hpp"

#include <fstream>
#include <sstream>

#include "norve/editor/host.hpp"

using namespace norve_editor;

namespace {

struct Blank final : App {
    norve_gpu::Size logical_size() const override { return {40, 20}; }
    float zoom() const override { return 1; }
    bool update(const std::vector<WindowEvent>&, double) override { return false; }
    void draw(norve_gui::Painter&) override {}
};

std::vector<std::string> log_lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The message part of each record line: after "<timestamp> [<pid> <format>] ".
std::vector<std::string> messages(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const size_t tag_end = line.find("] ");
        if (tag_end != std::string::npos && line.find(" ==== ") == std::string::npos) out.push_back(line.substr(tag_end + 2));
    }
    return out;
}

TEST(EditorLog, AWindowOpenedAndClosedIsInTheLogFile) {
    REQUIRE_X_DISPLAY();
    static test_support::TempFolder home;  // the process's log file stays there
    test_support::ScopedEnv home_variable("HOME", home.path().string());
    test_support::ScopedEnv data_variable("XDG_DATA_HOME", (home / "data").string());
    ::setenv("LP_NUM_THREADS", "1", 1);
    editor_log::install();
    const auto file = editor_log::path();
    ASSERT_EQ(file, home / "data/Logs/Kestrune DSP/Quorva Amp Pro 2.log");

    std::string error;
    auto host = Host::open(std::make_unique<Blank>(), {.title = "log test", .gpu_failure_message = "no GPU"}, error);
    ASSERT_NE(host, nullptr) << error;
    ASSERT_FALSE(host->gpu_failed());
    host->tick(0);
    const uint64_t frames = host->frames_drawn();
    host.reset();

    const auto lines = log_lines(*file);
    ASSERT_FALSE(lines.empty()) << "no log file at " << *file;
    EXPECT_NE(lines[0].find(" ==== Quorva Amp Pro 2.0.0 (build "), std::string::npos) << lines[0];
    EXPECT_EQ(messages(lines), (std::vector<std::string>{
                                   "INFO  norve_editor::window: editor window opened, 40x20 pixels",
                                   "INFO  norve_editor::window: editor window closed after " + std::to_string(frames) +
                                       " frames",
                               }));
    // The report shows the file where it is written, with the home folder as "~".
    EXPECT_NE(editor_log::summary_of(editor_log::existing()).find("Log: ~/data/Logs/Kestrune DSP/Quorva Amp Pro 2.log\n"),
              std::string::npos)
        << editor_log::summary_of(editor_log::existing());
}

}  // namespace

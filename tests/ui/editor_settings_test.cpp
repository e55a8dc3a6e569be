// The editor's opening size from the interface size file and its GPU failure message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/editor_settings.hpp"
#include "user/interface.hpp"

namespace {

// Every percentage passes through zoom_factor into editor_settings. At 150 the factor is 1.5, so
// 864 x 1.5 = 1296 and 476 x 1.5 = 714. Zero, negative, NaN and infinite percentages open at the
// same size as 100. Only the window follows the percentage: the logical size must stay 864 by 476,
// whatever the case.
TEST(EditorSettings, SizeFromTheInterfacePercent) {
    struct Case { double percent; double width; double height; };
    const Case cases[] = {
        {150, 1296, 714}, {100, 864, 476}, {75, 648, 357}, {125, 1080, 595},
        {0, 864, 476}, {-50, 864, 476}, {NAN, 864, 476}, {INFINITY, 864, 476},
    };
    for (const auto& c : cases) {
        const auto s = editor::editor_settings(editor::zoom_factor(c.percent));
        EXPECT_EQ(s.window_width, c.width) << c.percent;
        EXPECT_EQ(s.window_height, c.height) << c.percent;
        EXPECT_EQ(s.logical_width, 864.0);
        EXPECT_EQ(s.logical_height, 476.0);
        EXPECT_EQ(s.min_width, 1.0);
        EXPECT_FALSE(s.resizable);
        EXPECT_FALSE(s.maximisable);
        EXPECT_FALSE(s.power_of_two_sizes);
        EXPECT_EQ(s.default_font, "PT Sans Regular");
    }
}

TEST(EditorSettings, OpensAtTheSizeOfTheInterfaceSizeFile) {
    // The process id keeps test processes that run at the same time from deleting each other's
    // files.
    const auto folder = std::filesystem::temp_directory_path() / ("quorva-editor-size-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Case { const char* content; double width; double height; };
    // 110 is a well-formed number in valid JSON, yet it opens at the 100 percent size, as do
    // unreadable text and an absent file. A null content means that no file is written.
    const Case cases[] = {{R"({"size":150})", 1296, 714}, {R"({"size":110})", 864, 476},
                          {R"({"size":75})", 648, 357},   {"not json", 864, 476}, {nullptr, 864, 476}};
    for (const auto& c : cases) {
        // The last case's file has to go first, or the null case would read it. The temporary
        // stream closes at the end of its statement, so the text is on disk before
        // opening_settings reads it.
        std::filesystem::remove(folder / interface::FILE_NAME);
        if (c.content) std::ofstream(folder / interface::FILE_NAME) << c.content;
        const auto s = editor::opening_settings(folder);
        EXPECT_EQ(s.window_width, c.width) << (c.content ? c.content : "missing");
        EXPECT_EQ(s.window_height, c.height) << (c.content ? c.content : "missing");
    }
    EXPECT_EQ(editor::opening_settings(std::nullopt).window_width, 864.0) << "no maker folder";
    std::filesystem::remove_all(folder);
}

TEST(EditorSettings, GpuFailureMessage) {
    EXPECT_EQ(editor::gpu_failure_message(std::string("~/Library/Logs/Kestrune DSP/Quorva Amp Pro 2.log"),
                                          "help@example.org"),
              "The editor cannot draw on this computer's graphics. Send the log at "
              "~/Library/Logs/Kestrune DSP/Quorva Amp Pro 2.log to help@example.org.");
    // An empty path counts as no path: both leave out the log sentence rather than print a gap
    // where the path would stand.
    const std::string short_form = "The editor cannot draw on this computer's graphics. Write to help@example.org.";
    EXPECT_EQ(editor::gpu_failure_message(std::nullopt, "help@example.org"), short_form);
    EXPECT_EQ(editor::gpu_failure_message(std::string(), "help@example.org"), short_form);
}

}  // namespace

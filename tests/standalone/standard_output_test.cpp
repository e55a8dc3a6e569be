// What the program prints must get there: a command whose standard output cannot take it
// (a full disk, here /dev/full) fails with the system's reason instead of leaving a script
// an empty file and a status of 0; and a program started with standard output closed keeps
// the files it opens off descriptor 1, where its printed lines would land in them. Standard
// error carries the program's own lines only: ALSA's library, which reports its troubles
// itself (eight lines from one probe of a machine without a sound card), is sent to the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/render.hpp"
#include "support/shell_run.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

test_support::ShellRun run_program(const std::vector<std::string>& args, const std::string& redirect,
                                   const std::string& environment = "") {
    std::string command = environment + "'" + std::string(QUORVA_STANDALONE_PROGRAM) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // In braces: the shell helper sends standard error to its pipe after the group's own
    // redirection of standard output.
    return test_support::run_shell("{ " + command + " " + redirect + "; }");
}

class StandardOutput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(render::write_mono(input, 48000, std::vector<float>(480, 0.1f)));
        test_support::write_text(dir / "legacy/Lead.xml",
                                 "<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" value=\"4\"/></APVTSQuorvaAmpPro>\n");
    }
    test_support::TempFolder dir;
    const fs::path input = dir / "in.wav";
};

TEST_F(StandardOutput, ACommandWhoseOutputCannotBeWrittenFails) {
    const std::vector<std::vector<std::string>> lines = {
        {"--version"},
        {"--help"},
        {"--list-presets"},
        {"render", "--help"},
        {"feed", "init", input.string()},
        {"render", "init", input.string(), (dir / "out.wav").string()},
        {"import-legacy-presets", (dir / "legacy").string(), (dir / "imported").string()},
    };
    for (const auto& args : lines) {
        const auto full = run_program(args, ">/dev/full");
        EXPECT_EQ(full.status, 1) << args[0] << "\n" << full.output;
        EXPECT_EQ(full.output, "Error: \"standard output: No space left on device\"\n") << args[0];
        fs::remove_all(dir / "imported");
        const auto null = run_program(args, ">/dev/null");
        EXPECT_EQ(null.status, 0) << args[0] << "\n" << null.output;
        fs::remove_all(dir / "imported");
    }
}

TEST_F(StandardOutput, AClosedStandardOutputTakesNoFileOfTheProgram) {
    const std::string before = test_support::read_text(input);
    const auto run = run_program({"render", "init", input.string(), (dir / "out.wav").string()}, ">&-");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(test_support::read_text(input), before);
    EXPECT_TRUE(fs::is_regular_file(dir / "out.wav"));
}

// A render into a standard descriptor the program was started without has no reader: it is
// refused, not written into what stands in for the descriptor, and what the program says
// goes to the one left open (with standard error closed, nothing but the status says it).
TEST_F(StandardOutput, ARenderIntoAClosedStandardDescriptorIsRefused) {
    struct Case { std::string output, redirect, said; };
    const Case cases[] = {
        {"-", ">&-", "Error: \"-: standard output is closed\"\n"},
        {"/dev/stdout", ">&-", "Error: \"/dev/stdout: standard output is closed\"\n"},
        {"/dev/fd/1", ">&-", "Error: \"/dev/fd/1: standard output is closed\"\n"},
        {"/dev/stderr", "2>&-", ""},
    };
    for (const auto& c : cases) {
        const auto run = run_program({"render", "init", input.string(), c.output}, c.redirect);
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.output, c.said) << c.output;
    }
    const auto open = run_program({"render", "init", input.string(), "-"}, ">/dev/null");
    EXPECT_EQ(open.status, 0) << open.output;
    EXPECT_EQ(open.output, "480 frames rendered to -\n");
}

// Each run ends by itself on any machine: a listing, or a start with both sides off, which
// still probes the cards before it is refused.
TEST_F(StandardOutput, AlsaSpeaksToTheLogNotToStandardError) {
    const std::vector<std::vector<std::string>> runs = {
        {"--driver", "alsa", "--list-devices"},
        {"--driver", "alsa", "--list-midi"},
        {"--driver", "alsa", "--headless", "--output-enabled", "false"},
    };
    for (const auto& args : runs) {
        const auto run = run_program(args, "", "HOME='" + dir.path().string() + "' ");
        EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << args.back() << "\n" << run.output;
        EXPECT_NE(run.status, -1) << args.back();
    }
}

}  // namespace

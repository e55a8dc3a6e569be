// What the program prints must get there: a command whose standard output cannot take it
// (a full disk, here /dev/full) fails with the system's reason instead of leaving a script
// an empty file and a status of 0; and a program started with standard output closed keeps
// the files it opens off descriptor 1, where its printed lines would land in them. Standard
// error carries the program's own lines only: ALSA's library, which reports its troubles
// itself (eight lines from one probe of a machine without a sound card), is sent to the log.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/render.hpp"
#include "support/child_process.hpp"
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

// ALSA reads its configuration from ALSA_CONFIG_PATH: pointed at a file that is not there,
// every query the library makes fails and it reports that itself, on any machine, with a
// sound card or none.
constexpr const char* NO_ALSA_CONFIG = "/nonexistent/quorva-test-alsa.conf";

// What ALSA's own reporter prints for a query under that configuration, in a child (a
// process keeps the configuration it read first).
std::string alsa_speaks() {
    return test_support::in_child([] {
        ::setenv("ALSA_CONFIG_PATH", NO_ALSA_CONFIG, 1);
        testing::internal::CaptureStderr();
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) snd_pcm_close(pcm);
        return testing::internal::GetCapturedStderr();
    }).text;
}

// Each run ends by itself: a listing, or a start with both sides off, which still probes the
// cards before it is refused.
TEST_F(StandardOutput, AlsaSpeaksToTheLogNotToStandardError) {
    ASSERT_NE(alsa_speaks().find("ALSA lib "), std::string::npos) << "ALSA says nothing here: the check would be empty";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--driver", "alsa", "--list-devices"}, 0},
        {{"--driver", "alsa", "--list-midi"}, 0},
        {{"--driver", "alsa", "--headless", "--output-enabled", "false"}, 1},
    };
    for (const auto& c : cases) {
        const auto run = run_program(c.args, "", "HOME='" + dir.path().string() + "' ALSA_CONFIG_PATH=" + NO_ALSA_CONFIG + " ");
        EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << c.args.back() << "\n" << run.output;
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.output;
    }
}

}  // namespace

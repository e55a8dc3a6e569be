// Tool command dispatch: which words run a tool, usage errors, override parsing, and the
// error report written to standard error.
#include "commands.hpp"
#include "commands/registry.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"

namespace {

using commands::NumberError;
using commands::Override;
using commands::ToolError;

struct Outcome {
    int status;
    std::string out, err;
    bool host_started;
};

Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    bool host = false;
    const int status = commands::run(args, out, err, [&] {
        host = true;
        return 0;
    });
    return {status, out.str(), err.str(), host};
}

TEST(Commands, WordsThatAreNotCommandsStartTheHost) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"--help"}, {"Render", "init", "a.wav", "b.wav"}, {"renders"}, {"--list-devices"}}) {
        const auto o = run(args);
        EXPECT_TRUE(o.host_started) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.err.empty());
    }
}

TEST(Commands, MissingOperandsGiveTheUsageText) {
    struct Case { std::vector<std::string> args; const char* usage; };
    const Case cases[] = {
        {{"render", "init", "in.wav"}, "render <preset key|init> <input.wav> <output.wav> [id=value ...]"},
        {{"feed", "init"}, "feed <preset key|init> <input.wav> [id=value ...]"},
        {{"released"}, "released <directory> [stage]"},
        {{"attack-levels"}, "attack-levels <output directory>"},
        {{"preset-levels"}, "preset-levels <output directory>"},
        {{"import-legacy-presets"}, "import-legacy-presets <xml directory> [destination]"},
        {{"walkthrough", "t.json", "di.wav"},
         "walkthrough <timeline.json> <di.wav> <output directory> [--start seconds] [--end seconds] [--scale factor] "
         "[--fps frames] [--audio-only]"},
    };
    for (const auto& c : cases) {
        const auto o = run(c.args);
        EXPECT_EQ(o.status, 1) << c.args[0];
        EXPECT_FALSE(o.host_started);
        EXPECT_EQ(o.err, "Error: \"" + std::string(c.usage) + "\"\n") << c.args[0];
        EXPECT_TRUE(o.out.empty());
    }
}

// Runs a command line in a fresh current folder; whether the tool left anything there.
struct InFolder {
    Outcome outcome;
    bool wrote;
};

InFolder run_in_fresh_folder(const std::vector<std::string>& args) {
    test_support::TempFolder here;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    auto outcome = run(args);
    std::filesystem::current_path(previous);
    return {std::move(outcome), !std::filesystem::is_empty(here.path())};
}

// --help or -h after any word, also among its operands, prints its usage and what it does,
// and runs nothing: a folder named "--help" is never made.
TEST(Commands, HelpAfterAWordPrintsItsUsageAndWritesNothing) {
    std::vector<std::vector<std::string>> lines;
    for (const auto& command : commands::all_commands())
        for (const char* help : {"--help", "-h"}) lines.push_back({std::string(command.word), help});
    lines.push_back({"render", "init", "in.wav", "out.wav", "--help"});
    lines.push_back({"capture", "shots", "2", "-h"});
    lines.push_back({"walkthrough", "t.json", "di.wav", "video", "--fps", "--help"});
    // An option is no folder: --help after --presets-dir asks for help, as after --fps.
    lines.push_back({"render", "--presets-dir", "--help"});
    lines.push_back({"feed", "init", "in.wav", "--presets-dir", "-h"});
    for (const auto& args : lines) {
        const auto [o, wrote] = run_in_fresh_folder(args);
        EXPECT_EQ(o.status, 0) << args[0];
        EXPECT_FALSE(o.host_started);
        EXPECT_EQ(o.out, commands::usage_of(*commands::find_command(args[0]))) << args[0];
        EXPECT_EQ(o.err, "") << args[0];
        EXPECT_FALSE(wrote) << args[0];
    }
    EXPECT_EQ(commands::usage_of(*commands::find_command("released")),
              "Usage: quorva-amp-pro-standalone released <directory> [stage]\n"
              "stages the audition recordings in the directory and compares this build with release 1.3.0's renders "
              "of them in its 1.3.0 folder; with stage, only stages them.\n");
    // The program's own --help lists every word with its usage line.
    const std::string all = commands::tools_help();
    for (const auto& command : commands::all_commands())
        EXPECT_NE(all.find(fmt::format("  quorva-amp-pro-standalone {}\n", command.usage)), std::string::npos)
            << command.word;
}

// A word a tool does not take, and an option it does not know, are refused with its usage
// before anything runs; "-" alone is a path (standard output), not an option.
TEST(Commands, WordsAndOptionsAToolDoesNotTakeAreRefusedBeforeAnythingRuns) {
    struct Case { std::vector<std::string> args; std::string error; };
    const Case cases[] = {
        {{"preview", "x1", "extra"}, "Unexpected operand extra; preview [directory]"},
        {{"validate-assets", "extra"}, "Unexpected operand extra; validate-assets"},
        {{"calibrate", "now"}, "Unexpected operand now; calibrate"},
        {{"export-layout", "x2", "extra"}, "Unexpected operand extra; export-layout [directory]"},
        {{"transition", "x3", "extra"}, "Unexpected operand extra; transition [directory]"},
        {{"export-overlays", "x4b", "1", "extra"}, "Unexpected operand extra; export-overlays [directory] [scale]"},
        {{"attack-levels", "out", "more"}, "Unexpected operand more; attack-levels <output directory>"},
        {{"import-legacy-presets", "leg2", "upres", "extra"},
         "Unexpected operand extra; import-legacy-presets <xml directory> [destination]"},
        {{"released", "rel", "bogus-stage"}, "Unexpected operand bogus-stage; released <directory> [stage]"},
        {{"released", "rel", "Stage"}, "Unexpected operand Stage; released <directory> [stage]"},
        {{"released", "rel", "stage", "extra"}, "Unexpected operand extra; released <directory> [stage]"},
        {{"tuner-bench", "-x"}, "Unknown option -x; tuner-bench [output directory]"},
        {{"capture", "--scale", "2"}, "Unknown option --scale; capture [directory] [scale] [case ...]"},
        {{"capture", "shots", "1", "-amp"}, "Unknown option -amp; capture [directory] [scale] [case ...]"},
        {{"import-legacy-presets", "-legacy"},
         "Unknown option -legacy; import-legacy-presets <xml directory> [destination]"},
        {{"render", "init", "in.wav", "out.wav", "--fast"},
         "Unknown option --fast; render <preset key|init> <input.wav> <output.wav> [id=value ...]"},
        {{"feed", "init", "in.wav", "--presets-dirt", "x"},
         "Unknown option --presets-dirt; feed <preset key|init> <input.wav> [id=value ...]"},
        // A word after the outputs is read as an override; one without "=" is none.
        {{"render", "init", "in.wav", "out.wav", "extra"},
         "Unexpected operand extra (parameter overrides are id=value); render <preset key|init> <input.wav> "
         "<output.wav> [id=value ...]"},
        {{"feed", "init", "in.wav", "5=1", "7"},
         "Unexpected operand 7 (parameter overrides are id=value); feed <preset key|init> <input.wav> [id=value ...]"},
        // The preset folder option without its folder: at the end, or before an option.
        {{"render", "init", "in.wav", "out.wav", "--presets-dir"},
         "--presets-dir needs a folder; render <preset key|init> <input.wav> <output.wav> [id=value ...]"},
        {{"render", "--presets-dir", "--fast", "init", "in.wav", "out.wav"},
         "--presets-dir needs a folder; render <preset key|init> <input.wav> <output.wav> [id=value ...]"},
        {{"feed", "--presets-dir", "--", "init", "in.wav"},
         "--presets-dir needs a folder; feed <preset key|init> <input.wav> [id=value ...]"},
        {{"walkthrough", "--fps", "t.json", "di.wav", "video"},
         "Unknown option --fps; walkthrough <timeline.json> <di.wav> <output directory> [--start seconds] [--end "
         "seconds] [--scale factor] [--fps frames] [--audio-only]"},
    };
    for (const auto& c : cases) {
        const auto [o, wrote] = run_in_fresh_folder(c.args);
        EXPECT_EQ(o.status, 1) << c.error;
        EXPECT_EQ(o.err, "Error: " + commands::quoted(c.error) + "\n");
        EXPECT_EQ(o.out, "") << c.error;
        EXPECT_FALSE(wrote) << c.error;
    }
    // "-" names standard output: the render goes on to its input.
    const auto o = run({"render", "init", "/nonexistent/in.wav", "-"});
    EXPECT_EQ(o.err, "Error: \"/nonexistent/in.wav: No such file or directory\"\n");
}

constexpr const char* LEGACY_PRESET =
    "<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" value=\"4\"/></APVTSQuorvaAmpPro>\n";

// Tools speak command-line words: a missing recording is "<path>: No such file or
// directory", never the editor's advice to use Browse, and a folder that cannot be made is
// named with the system's reason.
TEST(ErrorReport, ToolErrorsNameTheFileOrFolderInCommandLineWords) {
    test_support::TempFolder empty;  // a project root without recordings
    const std::filesystem::path source = QUORVA_SOURCE_DIR;
    test_support::TempFolder out;
    const std::string file = (out / "plain").string();
    test_support::write_text(file, "x");
    const std::string single_coil = (empty / "verification/audition/single-coil-plucks-strum-chord.wav").string();
    const std::string missing_input = (empty / "in.wav").string();
    const std::string legacy = (out / "legacy").string();
    test_support::write_text(out / "legacy/Lead.xml", LEGACY_PRESET);
    const std::string dangling = (out / "dangling").string();
    std::filesystem::create_symlink(out / "nowhere", dangling);
    const std::string missing_folder = (out / "missing").string();
    struct Case {
        std::filesystem::path root;
        std::vector<std::string> args;
        std::string error;  // the quoted message after "Error: "
    };
    const Case cases[] = {
        {empty.path(), {"tuner-bench"}, single_coil + ": No such file or directory"},
        {empty.path(), {"preset-levels", (out / "levels").string()}, single_coil + ": No such file or directory"},
        {empty.path(), {"attack-levels", (out / "attack").string()}, single_coil + ": No such file or directory"},
        {empty.path(), {"calibrate"}, single_coil + ": No such file or directory"},
        {empty.path(), {"calibrate-output"}, single_coil + ": No such file or directory"},
        {empty.path(), {"released", (out / "rel").string()}, single_coil + ": No such file or directory"},
        {empty.path(), {"feed", "init", missing_input}, missing_input + ": No such file or directory"},
        {empty.path(), {"render", "init", missing_input, (out / "o.wav").string()}, missing_input + ": No such file or directory"},
        {empty.path(), {"tuner-bench", file + "/sub"}, file + "/sub: Not a directory"},
        {source, {"released", "/proc/rel", "stage"}, "/proc/rel: No such file or directory"},
        {source, {"attack-levels", file + "/sub"}, file + "/sub: Not a directory"},
        {empty.path(), {"import-legacy-presets", legacy, file + "/sub"}, file + "/sub: Not a directory"},
        {empty.path(), {"import-legacy-presets", legacy, file}, file + ": Not a directory"},
        {empty.path(), {"import-legacy-presets", legacy, dangling}, dangling + ": Not a directory"},
        // A 1.3 folder or a presets folder that cannot be listed is no folder of nothing.
        {empty.path(), {"import-legacy-presets", missing_folder, (out / "to").string()},
         missing_folder + ": No such file or directory"},
        {empty.path(), {"import-legacy-presets", file}, file + ": Not a directory"},
        {empty.path(), {"render", "init", missing_input, (out / "o.wav").string(), "--presets-dir", missing_folder},
         "the presets folder " + missing_folder + ": No such file or directory"},
        {empty.path(), {"feed", "init", missing_input, "--presets-dir=" + file}, "the presets folder " + file + ": Not a directory"},
        {empty.path(), {"walkthrough", "missing.json", missing_input, (out / "video").string()},
         "missing.json: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto run = test_support::run_tool(c.root, c.args);
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.err, "Error: \"" + c.error + "\"\n") << c.args[0];
    }
}

// After "--" an operand that begins with "-" is a path like any other.
TEST(Commands, OperandsAfterTwoDashesAreTakenAsTheyStand) {
    test_support::TempFolder here;
    test_support::write_text(here / "-legacy/Lead.xml", LEGACY_PRESET);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    const auto o = run({"import-legacy-presets", "--", "-legacy", "-to"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "1 preset imported\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(here / "-to/Lead.norvepreset"));
}

// The presets folder of feed and render, from the option or its environment variable, is
// checked before anything runs; an empty folder is a folder (the input is then what fails).
TEST(ErrorReport, ThePresetsFolderIsCheckedWhereverItIsNamed) {
    test_support::TempFolder out;
    std::filesystem::create_directories(out / "empty");
    const std::string empty = (out / "empty").string(), missing = (out / "missing").string();
    const std::string input = (out / "in.wav").string();
    const std::string no_folder = "the presets folder " + missing + ": No such file or directory";
    const std::string no_input = input + ": No such file or directory";
    struct Case { std::optional<std::string> variable; std::vector<std::string> option; std::string error; };
    const Case cases[] = {
        {missing, {}, no_folder},
        {empty, {}, no_input},
        {std::nullopt, {"--presets-dir", empty}, no_input},
        {missing, {"--presets-dir", empty}, no_input},  // the option wins
        {empty, {"--presets-dir=" + missing}, no_folder},
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv variable{"NORVE_STANDALONE_PRESETS_DIR", c.variable};
        for (std::vector<std::string> args : {std::vector<std::string>{"feed", "init", input},
                                              std::vector<std::string>{"render", "init", input, (out / "o.wav").string()}}) {
            // The option is taken among the overrides and before the operands alike.
            std::vector<std::string> before = args;
            before.insert(before.begin() + 1, c.option.begin(), c.option.end());
            args.insert(args.end(), c.option.begin(), c.option.end());
            for (const auto& line : {args, before}) {
                const auto o = run(line);
                EXPECT_EQ(o.status, 1) << line[0] << " " << c.variable.value_or("-");
                EXPECT_EQ(o.err, "Error: " + commands::quoted(c.error) + "\n") << line[0];
            }
        }
    }
}

// How a child process makes the destination refuse the write.
enum class Refusal {
    FileSizeLimit,  // RLIMIT_FSIZE with SIGXFSZ ignored: the write fails with EFBIG
    ReadOnlyMount,  // a read-only bind mount of the folder in the child's own mount namespace
    FullDisk,       // a one-page tmpfs over the folder, filled, in the child's own mount namespace
};
constexpr int NO_MOUNT_NAMESPACE = 77;

// Runs the import into `destination` in a child that first sets up the refusal; the child's
// standard error text, or none when this machine allows no private mount namespace.
std::optional<std::string> import_refused(const std::filesystem::path& legacy, const std::filesystem::path& destination,
                                          Refusal refusal) {
    const auto run = test_support::in_child([&] {
        const char* folder = destination.c_str();
        if (refusal == Refusal::FileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{512, 512};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            // Mounts made here vanish with the child; the test's own view never changes.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(NO_MOUNT_NAMESPACE);
            const bool ready =
                refusal == Refusal::ReadOnlyMount
                    ? ::mount(folder, folder, nullptr, MS_BIND, nullptr) == 0 &&
                          ::mount(nullptr, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0
                    : ::mount("tmpfs", folder, "tmpfs", 0, "size=4k") == 0;
            if (!ready) ::_exit(NO_MOUNT_NAMESPACE);
            if (refusal == Refusal::FullDisk) {
                const int fd = ::open((destination / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
                const std::vector<char> page(4096, 'x');
                if (fd < 0 || ::write(fd, page.data(), page.size()) != ssize_t(page.size())) ::_exit(2);
                ::close(fd);
            }
        }
        std::ostringstream out, err;
        commands::run({"import-legacy-presets", legacy.string(), destination.string()}, out, err, [] { return 99; });
        return err.str();
    });
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == NO_MOUNT_NAMESPACE) return std::nullopt;
    return run.text;
}

// A destination the disk refuses names the file being written and the system's reason. A
// read-only folder and a full disk need mounts, which a root test makes in a mount namespace
// of its own; where the machine allows none (no root), those rows are skipped.
TEST(ErrorReport, ADestinationThatRefusesTheWriteIsNamedWithTheReason) {
    struct Case { Refusal refusal; std::string reason; };
    const Case cases[] = {
        {Refusal::FileSizeLimit, "File too large"},
        {Refusal::ReadOnlyMount, "Read-only file system"},
        {Refusal::FullDisk, "No space left on device"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        test_support::TempFolder folder;
        test_support::write_text(folder / "legacy/Lead.xml", LEGACY_PRESET);
        std::filesystem::create_directories(folder / "presets");
        const auto err = import_refused(folder / "legacy", folder / "presets", c.refusal);
        if (!err) {
            skipped += (skipped.empty() ? "" : ", ") + c.reason;
            continue;
        }
        EXPECT_EQ(*err, "Error: " + commands::quoted((folder / "presets/Lead.norvepreset").string() + ": " + c.reason) +
                            "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "presets/Lead.norvepreset")) << c.reason;
    }
    if (!skipped.empty()) GTEST_SKIP() << "no private mount namespace here; not tried: " << skipped;
}

// An empty operand where a tool writes is not taken as "no such file" or as the current
// folder: it is refused, before anything runs, for what it is. An empty optional folder
// counts as given.
TEST(Commands, AnEmptyOutputPathIsNamedAsSuchBeforeAnythingRuns) {
    test_support::TempFolder here;
    const std::vector<std::vector<std::string>> lines = {
        {"render", "init", "in.wav", ""},
        {"render", "init", "in.wav", "", "5=1"},
        {"walkthrough", "timeline.json", "di.wav", ""},
        {"import-legacy-presets", "legacy", ""},
        {"released", ""},
        {"released", "", "stage"},
        {"attack-levels", ""},
        {"preset-levels", ""},
        {"tuner-bench", ""},
        {"capture", ""},
        {"preview", ""},
        {"transition", ""},
        {"export-layout", ""},
        {"export-overlays", ""},
    };
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    for (const auto& args : lines) {
        const auto o = run(args);
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "Error: \"the output path is empty\"\n") << args[0];
        EXPECT_EQ(o.out, "") << args[0];
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(here.path())) << "a tool wrote into the current folder";
}

TEST(Overrides, ParseTable) {
    struct Case { const char* text; std::optional<Override> value; std::optional<NumberError> number; };
    const Case cases[] = {
        {"+7=0.5", Override{7, 0.5, "+7=0.5"}, {}},
        {"5=2", Override{5, 2.0, "5=2"}, {}},
        {"1=-3.25e1", Override{1, -32.5, "1=-3.25e1"}, {}},
        {"0=+.5", Override{0, 0.5, "0=+.5"}, {}},
        {"4294967295=1", Override{4294967295u, 1.0, "4294967295=1"}, {}},
        {"7=", {}, NumberError::Empty},
        {"=7", {}, NumberError::Empty},
        {"+=1", {}, NumberError::Empty},
        {"-7=1", {}, NumberError::InvalidCharacter},
        {"4294967296=1", {}, NumberError::TooLarge},
        {"7=1.5x", {}, NumberError::InvalidCharacter},
        {"7= 1", {}, NumberError::InvalidCharacter},
        {"7=nan(1)", {}, NumberError::InvalidCharacter},
        {"7=0x10", {}, NumberError::InvalidCharacter},
    };
    for (const auto& c : cases) {
        auto parsed = commands::parse_override(c.text);
        if (c.value) {
            ASSERT_TRUE(std::holds_alternative<Override>(parsed)) << c.text;
            EXPECT_EQ(std::get<Override>(parsed), *c.value) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<ToolError>(parsed)) << c.text;
            const auto& e = std::get<ToolError>(parsed);
            EXPECT_EQ(e.kind, ToolError::Kind::NumberFormat) << c.text;
            EXPECT_EQ(e.number, *c.number) << c.text;
        }
    }
}

// A parameter drops a value that is not finite, which would render without the override.
TEST(Overrides, ValuesThatAreNotFiniteAreErrors) {
    for (const char* text : {"3=inf", "3=INF", "3=Infinity", "3=-inf", "3=nan", "3=NaN", "3=-NAN"}) {
        const auto parsed = commands::parse_override(text);
        ASSERT_TRUE(std::holds_alternative<ToolError>(parsed)) << text;
        EXPECT_EQ(std::get<ToolError>(parsed).number, NumberError::NotFinite) << text;
    }
    for (const char* text : {"3=1e999", "3=-1e999", "3=1e309"}) {
        const auto parsed = commands::parse_override(text);
        ASSERT_TRUE(std::holds_alternative<ToolError>(parsed)) << text;
        EXPECT_EQ(std::get<ToolError>(parsed).number, NumberError::TooLarge) << text;
    }
    // The ends of the range, and what rounds to zero, stay numbers.
    EXPECT_EQ(std::get<Override>(commands::parse_override("3=1.7976931348623157e308")).value, 1.7976931348623157e308);
    EXPECT_EQ(std::get<Override>(commands::parse_override("3=1e-999")).value, 0.0);
    EXPECT_EQ(std::get<ToolError>(commands::parse_override("3")).message, "parameter overrides are id=value");
}

TEST(ErrorReport, ANumberErrorNamesTheOverrideItCameFrom) {
    struct Case { std::vector<std::string> args; std::string err; };
    const Case cases[] = {
        {{"render", "init", "in.wav", "out.wav", "1=0", "5=abc", "6=1"},
         "Error: invalid character in number (override 5=abc)\n"},
        {{"feed", "init", "in.wav", "4294967296=1"}, "Error: number too large (override 4294967296=1)\n"},
        {{"render", "init", "in.wav", "out.wav", "7="}, "Error: cannot parse a number from empty text (override 7=)\n"},
        {{"render", "init", "in.wav", "out.wav", "1=inf"}, "Error: not a finite number (override 1=inf)\n"},
        {{"feed", "init", "in.wav", "2=-1", "1=nan"}, "Error: not a finite number (override 1=nan)\n"},
        {{"render", "init", "in.wav", "out.wav", "1=1e999"}, "Error: number too large (override 1=1e999)\n"},
    };
    for (const auto& c : cases) {
        const auto o = run(c.args);
        EXPECT_EQ(o.status, 1) << c.err;
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(ErrorReport, MessagesAreQuotedWithEscapes) {
    EXPECT_EQ(commands::quoted("plain"), "\"plain\"");
    EXPECT_EQ(commands::quoted("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
    EXPECT_EQ(commands::quoted("x\ny\tz\r"), "\"x\\ny\\tz\\r\"");
    EXPECT_EQ(commands::quoted(std::string("bell\x07", 5)), "\"bell\\u{7}\"");
    EXPECT_EQ(commands::quoted("Unknown preset x\nAvailable presets:\n  init"),
              "\"Unknown preset x\\nAvailable presets:\\n  init\"");
}

TEST(Commands, ToolsNotInThisBuildSaySoAndFail) {
    const auto o = run({"validate-assets"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Error: \"The validate-assets tool is not part of this build.\"\n");
}

}  // namespace

// File dialogs and outside openers, run against stand-in programs on the PATH that record
// their arguments: the tests check what would run, that user text never changes it, and
// what stopping the background threads does to them.
#include "dialogs.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "background.hpp"
#include "dialogs/spawn.hpp"
#include "presets.hpp"
#include "support/deadline.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records its arguments NUL-separated, optionally waits for a release file (or for the
// test's folder to go), then prints an answer and exits with the given status. A question (zenity --question) is recorded
// apart and answers with its own status: 0 is the OK button, 1 Cancel.
constexpr const char* STAND_IN = R"(#!/bin/sh
log="$QUORVA_STANDIN_DIR/$(basename "$0").log"
if [ "$1" = "--question" ]; then
  log="$QUORVA_STANDIN_DIR/question.log"
  : > "$log"
  for a in "$@"; do printf '%s\0' "$a" >> "$log"; done
  exit "${QUORVA_STANDIN_QUESTION_EXIT:-0}"
fi
: > "$log.part"
for a in "$@"; do printf '%s\0' "$a" >> "$log.part"; done
mv "$log.part" "$log"
if [ -n "$QUORVA_STANDIN_HOLD" ]; then
  while [ ! -e "$QUORVA_STANDIN_HOLD" ] && [ -d "$QUORVA_STANDIN_DIR" ]; do sleep 0.01; done
fi
printf '%s' "$QUORVA_STANDIN_ANSWER"
exit "${QUORVA_STANDIN_EXIT:-0}"
)";

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        saved_tmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        fs::create_directories(bin());
        for (const char* name : {"zenity", "xdg-open"}) {
            std::ofstream(bin() / name) << STAND_IN;
            fs::permissions(bin() / name, fs::perms::owner_all);
        }
        ::setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("QUORVA_STANDIN_DIR", tmp.path().c_str(), 1);
        ::setenv("QUORVA_STANDIN_ANSWER", "", 1);
        ::setenv("QUORVA_STANDIN_EXIT", "0", 1);
        ::unsetenv("QUORVA_STANDIN_HOLD");
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        if (saved_tmp_.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", saved_tmp_.c_str(), 1);
    }

    fs::path bin() const { return tmp.path() / "bin"; }
    fs::path log(std::string_view program) const { return tmp.path() / (std::string(program) + ".log"); }

    // The arguments a stand-in was started with, waiting for it to have written them.
    std::vector<std::string> recorded(std::string_view program) {
        test_support::wait_until(fmt::format("the stand-in {}'s record of its arguments", program),
                                 [&] { return fs::exists(log(program)); });
        std::ifstream in(log(program), std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        return args;
    }

    static dialogs::PickerMessage answer(dialogs::Picker& picker) {
        auto message = picker.subscription().next(test_support::HANG_GUARD);
        EXPECT_TRUE(message) << "no answer from the dialog thread";
        test_support::wait_until("the dialog thread to be free", [&] { return !picker.busy(); });
        return message.value_or(dialogs::PickerProblem{"none"});
    }

    test_support::TempFolder tmp;

private:
    std::string saved_path_, saved_tmp_;
};

TEST_F(Dialogs, ChoosingAnImpulseResponseAnswersWithThePath) {
    ::setenv("QUORVA_STANDIN_ANSWER", "/music/irs/room one.wav\n", 1);
    dialogs::Picker picker;
    EXPECT_EQ(picker.open(dialogs::ChooseIr{ir::Side::Right, ""}), std::nullopt);
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::IrPicked{ir::Side::Right, fs::path("/music/irs/room one.wav")}));
    EXPECT_EQ(recorded("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Choose a Cabinet impulse response",
                                        "--file-filter=WAV impulse response | *.wav *.wave *.WAV *.WAVE"}));
    EXPECT_FALSE(picker.busy());
}

TEST_F(Dialogs, CancellingAnswersWithoutAPath) {
    ::setenv("QUORVA_STANDIN_EXIT", "1", 1);
    dialogs::Picker picker;
    picker.open(dialogs::ChooseIr{ir::Side::Left, ""});
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::IrPicked{ir::Side::Left, std::nullopt}));
    picker.open(dialogs::SavePreset{"/p", "Crunch.norvepreset"});
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::PresetNamed{std::nullopt}));
}

TEST_F(Dialogs, ImpulseResponseDialogStartsBesideAnExistingCurrentFile) {
    fs::create_directories(tmp.path() / "irs");
    struct Case { fs::path current; std::optional<std::string> start; };
    const Case cases[] = {
        {"", std::nullopt},
        {"/dev/null", std::nullopt},
        {tmp.path() / "irs/a.wav", "--filename=" + (tmp.path() / "irs/").string()},  // the file need not exist
        {tmp.path() / "missing/a.wav", std::nullopt},
        {"a.wav", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto args = dialogs::dialog_arguments(dialogs::ChooseIr{ir::Side::Left, c.current});
        const std::optional<std::string> start = args.size() == 4 ? std::optional(args[3]) : std::nullopt;
        EXPECT_EQ(start, c.start) << c.current;
    }
}

TEST_F(Dialogs, UserTextNeverChangesWhatRuns) {
    ::setenv("QUORVA_STANDIN_ANSWER", "-odd/$(touch pwned); x.norvepreset", 1);
    const std::string hostile = "-rf \"quoted\" $(touch pwned); `touch pwned` | x\nline";
    dialogs::Picker picker;
    picker.open(dialogs::SavePreset{"-folder", hostile});
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::PresetNamed{fs::path("-odd/$(touch pwned); x.norvepreset")}));
    EXPECT_EQ(recorded("zenity"), (std::vector<std::string>{"--file-selection", "--save", "--title=Save preset as",
                                                            "--file-filter=Quorva Amp Pro preset | *.norvepreset",
                                                            "--filename=-folder/" + hostile}));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(tmp.path() / "pwned"));
}

// The save dialog gets the name without the extension the save adds, so it cannot warn about
// the file it will replace: the picker asks, naming that file, and Cancel replaces nothing.
TEST_F(Dialogs, SavingOverAnExistingPresetAsksFirst) {
    const fs::path user = tmp.path() / "user";
    fs::create_directories(user / "Live");
    std::ofstream(user / "Solo.norvepreset") << "kept";
    std::ofstream(user / "Live/Lead.NORVEPRESET") << "kept";
    std::ofstream(tmp.path() / "Elsewhere.norvepreset") << "kept";
    fs::create_symlink(tmp.path() / "nowhere.norvepreset", user / "Gone.norvepreset");
    fs::create_symlink(user / "Solo.norvepreset", user / "Alias.norvepreset");
    struct Case {
        std::string what;
        fs::path chosen;
        const char* question_exit;
        std::optional<fs::path> asked_about;  // none: no question
        std::optional<fs::path> answer;
    };
    const Case cases[] = {
        {"a new name", user / "Fresh", "0", std::nullopt, user / "Fresh"},
        {"a taken name, replaced", user / "Solo", "0", user / "Solo.norvepreset", user / "Solo"},
        {"a taken name, cancelled", user / "Solo", "1", user / "Solo.norvepreset", std::nullopt},
        {"with its extension, cancelled", user / "Solo.norvepreset", "1", user / "Solo.norvepreset", std::nullopt},
        // Another file on a case-sensitive volume: nothing is replaced, nothing asked.
        {"another letter case of the extension", user / "Live/Lead", "1", std::nullopt, user / "Live/Lead"},
        {"the question cannot be answered", user / "Solo", "5", user / "Solo.norvepreset", std::nullopt},
        // Saved into the user folder, which has no such file; the one beside it is not touched.
        {"a taken name outside the user folder", tmp.path() / "Elsewhere", "1", std::nullopt, tmp.path() / "Elsewhere"},
        // A link to nothing has nothing to replace; a link to a preset replaces that preset.
        {"a link to nothing", user / "Gone", "1", std::nullopt, user / "Gone"},
        {"a link to a preset, cancelled", user / "Alias", "1", user / "Alias.norvepreset", std::nullopt},
    };
    for (const auto& c : cases) {
        fs::remove(tmp.path() / "question.log");
        ::setenv("QUORVA_STANDIN_ANSWER", c.chosen.c_str(), 1);
        ::setenv("QUORVA_STANDIN_QUESTION_EXIT", c.question_exit, 1);
        dialogs::Picker picker;
        picker.open(dialogs::SavePreset{user, "Solo"});
        const auto message = answer(picker);
        if (std::string(c.question_exit) == "5") {
            EXPECT_TRUE(std::holds_alternative<dialogs::PickerProblem>(message)) << c.what;
        } else {
            EXPECT_EQ(message, dialogs::PickerMessage(dialogs::PresetNamed{c.answer})) << c.what;
        }
        if (c.asked_about) {
            std::ifstream in(tmp.path() / "question.log", std::ios::binary);
            std::vector<std::string> args;
            for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
            EXPECT_EQ(args, dialogs::replace_question_arguments(*c.asked_about)) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(tmp.path() / "question.log")) << c.what;
        }
    }
    EXPECT_EQ(dialogs::replace_question_arguments(user / "Solo.norvepreset"),
              (std::vector<std::string>{"--question", "--title=Save preset as", "--no-markup",
                                        "--text=The preset file \"Solo.norvepreset\" already exists in " + user.string() +
                                            ". Do you want to replace it?",
                                        "--ok-label=Replace", "--cancel-label=Cancel"}));
    for (const fs::path file : {user / "Solo.norvepreset", user / "Live/Lead.NORVEPRESET", tmp.path() / "Elsewhere.norvepreset"}) {
        std::ifstream in(file);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "kept") << file;
    }
    ::unsetenv("QUORVA_STANDIN_QUESTION_EXIT");
}

TEST_F(Dialogs, OneDialogAtATime) {
    ::setenv("QUORVA_STANDIN_HOLD", (tmp.path() / "release").c_str(), 1);
    ::setenv("QUORVA_STANDIN_ANSWER", "/a.wav", 1);
    dialogs::Picker picker;
    EXPECT_EQ(picker.open(dialogs::ChooseIr{ir::Side::Left, ""}), std::nullopt);
    EXPECT_EQ(picker.open(dialogs::SavePreset{"/p", "x"}), std::nullopt);  // dropped silently
    EXPECT_TRUE(picker.busy());
    recorded("zenity");
    std::ofstream(tmp.path() / "release") << "";
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::IrPicked{ir::Side::Left, fs::path("/a.wav")}));
    EXPECT_FALSE(picker.subscription().next(200ms));  // the dropped request never answers

    ::unsetenv("QUORVA_STANDIN_HOLD");
    ::setenv("QUORVA_STANDIN_ANSWER", "/p/y.norvepreset", 1);
    EXPECT_EQ(picker.open(dialogs::SavePreset{"/p", "y"}), std::nullopt);  // a new dialog after the answer
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::PresetNamed{fs::path("/p/y.norvepreset")}));
}

// When the module or the process ends, its background threads are stopped: an open dialog
// is closed without an answer or a warning, and a program the opener started is left to run
// (its collector stops waiting for it), so the stop waits for neither.
TEST_F(Dialogs, StoppingTheBackgroundThreadsClosesAnOpenDialogAndLeavesAnOpenerRunning) {
    ::setenv("QUORVA_STANDIN_HOLD", (tmp.path() / "never").c_str(), 1);
    dialogs::Picker picker;
    EXPECT_EQ(picker.open(dialogs::ChooseIr{ir::Side::Left, ""}), std::nullopt);
    EXPECT_EQ(dialogs::browse("https://example.org"), std::nullopt);
    recorded("zenity");
    recorded("xdg-open");
    background::stop_all();
    EXPECT_FALSE(picker.busy());
    EXPECT_FALSE(picker.subscription().try_next());
}

TEST_F(Dialogs, FailingDialogProgramGivesASentence) {
    ::setenv("QUORVA_STANDIN_EXIT", "5", 1);
    dialogs::Picker picker;
    EXPECT_EQ(picker.open(dialogs::ChooseIr{ir::Side::Left, ""}), std::nullopt);
    EXPECT_EQ(answer(picker), dialogs::PickerMessage(dialogs::PickerProblem{"The file picker could not be shown."}));
}

// Every dialog and opener whose program is not installed, or cannot be started, says so
// naming that program, and never the address, file or folder it was to open (a folder
// that is there must not read as missing).
TEST_F(Dialogs, AProgramThatCannotStartIsNamed) {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const fs::path folder = tmp.path() / "My presets";
    fs::create_directories(folder);
    // What the dialog thread answered, or what open() said at once.
    const auto picked = [this](dialogs::Request request) -> std::optional<std::string> {
        dialogs::Picker picker;
        if (auto said = picker.open(std::move(request))) return said;
        const auto message = answer(picker);
        if (const auto* problem = std::get_if<dialogs::PickerProblem>(&message)) return problem->text;
        return std::nullopt;
    };
    struct Case {
        const char* what;
        std::string_view program;
        std::function<std::optional<std::string>()> run;
    };
    const Case cases[] = {
        {"Browse for an impulse response", "zenity", [&] { return picked(dialogs::ChooseIr{ir::Side::Left, ""}); }},
        {"Save as", "zenity", [&] { return picked(dialogs::SavePreset{folder, "Crunch"}); }},
        {"a link", "xdg-open", [] { return dialogs::browse("https://example.org/manual"); }},
        {"the licences", "xdg-open", [] { return dialogs::show_notices(); }},
        {"the preset folder", "xdg-open", [&] { return presets::reveal(folder); }},
    };
    // A folder without the programs, and one whose programs are no programs at all.
    const fs::path broken = tmp.path() / "broken";
    fs::create_directories(broken);
    for (const char* name : {"zenity", "xdg-open"}) {
        std::ofstream(broken / name) << "not a program\n";
        fs::permissions(broken / name, fs::perms::owner_all);
    }
    struct Search {
        fs::path path;
        std::string reason;  // after the program's name
    };
    const Search searches[] = {
        {tmp.path() / "empty", "could not be started because it is not installed. Install {0} and try again."},
        {broken, "could not be started: Exec format error."},
    };
    for (const Search& search : searches) {
        ::setenv("PATH", search.path.c_str(), 1);
        for (const Case& c : cases) {
            const auto said = c.run();
            ASSERT_TRUE(said) << c.what << " with PATH " << search.path;
            EXPECT_EQ(*said, fmt::format(fmt::runtime("The program {0} " + search.reason), c.program))
                << c.what << " with PATH " << search.path;
        }
    }
}

TEST_F(Dialogs, BrowsePassesOneSafeArgument) {
    struct Case { std::string target, argument; };
    const Case cases[] = {
        {"https://example.org/a b?x=1;y=$(id)", "https://example.org/a b?x=1;y=$(id)"},
        {"-R", "./-R"},
        {"--help me", "./--help me"},
    };
    for (const auto& c : cases) {
        fs::remove(log("xdg-open"));
        EXPECT_EQ(dialogs::browse(c.target), std::nullopt);
        EXPECT_EQ(recorded("xdg-open"), std::vector<std::string>{c.argument});
    }
}

// The standalone host blocks SIGINT and SIGTERM on every thread; what it starts must not
// inherit that, or the opener and the programs it starts could not be stopped.
TEST_F(Dialogs, ProgramsStartWithNoSignalBlocked) {
    const fs::path mask = tmp.path() / "mask";
    // awk, as a shell would unblock every signal when it starts.
    test_support::write_text(bin() / "xdg-open",
                             fmt::format("#!/usr/bin/awk -f\nBEGIN {{\n"
                                         "  while ((getline line < \"/proc/self/status\") > 0)\n"
                                         "    if (line ~ /^SigBlk/) print line > \"{0}.part\"\n"
                                         "  close(\"{0}.part\"); system(\"mv '{0}.part' '{0}'\"); exit\n}}\n",
                                         mask.string()));
    fs::permissions(bin() / "xdg-open", fs::perms::owner_all);
    sigset_t quit, previous;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &quit, &previous), 0);
    EXPECT_EQ(dialogs::browse("https://example.org"), std::nullopt);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    test_support::wait_until("the browser stand-in's record of its signal mask", [&] { return fs::exists(mask); });
    EXPECT_EQ(test_support::read_text(mask), "SigBlk:\t0000000000000000\n");
}

TEST_F(Dialogs, NoticesGoIntoAPrivateFolderAndOpen) {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const fs::path file = tmp.path() / ("quorva-amp-pro-" + std::to_string(::getuid())) / dialogs::NOTICES_FILE;
    for (int round = 0; round < 2; ++round) {  // twice: the same file is replaced
        fs::remove(log("xdg-open"));
        EXPECT_EQ(dialogs::show_notices(), std::nullopt);
        EXPECT_EQ(recorded("xdg-open"), std::vector<std::string>{file.string()});
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), dialogs::notices_text());
    struct stat st{};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path().filename(), dialogs::NOTICES_FILE);  // no leftovers
}

TEST_F(Dialogs, NoticesNeverFollowAPlantedLink) {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const fs::path folder = tmp.path() / ("quorva-amp-pro-" + std::to_string(::getuid()));
    const fs::path victim = tmp.path() / "victim";
    fs::create_directories(victim);

    // A link where the private folder belongs is refused.
    fs::create_directory_symlink(victim, folder);
    EXPECT_EQ(dialogs::show_notices(), "Could not write the third-party licences.");
    EXPECT_TRUE(fs::is_empty(victim));
    fs::remove(folder);

    // So is a folder that others can enter.
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(dialogs::show_notices(), "Could not write the third-party licences.");
    fs::remove(folder);

    // A link planted under the file's name is replaced, not written through.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(victim / "target") << "keep";
    fs::create_symlink(victim / "target", folder / dialogs::NOTICES_FILE);
    EXPECT_EQ(dialogs::show_notices(), std::nullopt);
    std::ifstream kept(victim / "target");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(fs::is_symlink(folder / dialogs::NOTICES_FILE));
}

TEST(DialogArguments, FindProgramNeedsAnExecutableFile) {
    test_support::TempFolder tmp;
    std::ofstream(tmp.path() / "tool") << "#!/bin/sh\n";
    fs::create_directory(tmp.path() / "dir");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", tmp.path().c_str(), 1);
    EXPECT_FALSE(dialogs::find_program("tool"));  // not executable
    fs::permissions(tmp.path() / "tool", fs::perms::owner_all);
    EXPECT_EQ(dialogs::find_program("tool"), tmp.path() / "tool");
    EXPECT_FALSE(dialogs::find_program("dir"));
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace

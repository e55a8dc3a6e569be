// The render tool end to end: presets, overrides, the input recording and the file written.
#include "commands/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <signal.h>

#include "commands.hpp"
#include "presets.hpp"
#include "ir/wav_fixture.hpp"
#include "support/child_process.hpp"
#include "support/unprivileged.hpp"
#include "support/output_places.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path RECORDING = fs::path(QUORVA_SOURCE_DIR) / "verification/audition/single-coil-plucks-strum-chord.wav";

double rms_db(const std::vector<float>& x, size_t from) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(x.size() - from) + 1e-30);
}

std::vector<float> pluck(size_t n, double rate) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(0.3 * std::exp(-double(i) / rate * 3.0) * std::sin(2.0 * M_PI * 110.0 * double(i) / rate));
    return x;
}

struct Run {
    int status;
    std::string out, err;
};

Run command(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = commands::run(args, out, err, [] { return 99; });
    return {status, out.str(), err.str()};
}

TEST(RenderSamples, LengthsFollowTheInputIncludingPartialBlocks) {
    for (size_t n : {size_t(0), size_t(300), size_t(256), size_t(257)}) {
        auto params = params::ProParams::create();
        auto [left, right] = render::render_samples(*params, pluck(n, 48000), 48000);
        EXPECT_EQ(left.size(), n);
        EXPECT_EQ(right.size(), n);
        for (size_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    }
}

// Every factory preset renders finite stereo audio, and lowering its Output by 12 dB lowers
// the rendered level by 12 dB: the level follows the settings.
TEST(RenderSamples, EveryFactoryPresetRendersAndFollowsItsOutputLevel) {
    presets::Library library;
    const auto input = pluck(48000, 48000);
    int factory = 0;
    for (const auto& entry : library.entries()) {
        if (entry.key.rfind("factory:", 0) != 0) continue;
        ++factory;
        auto loud = render::preset_params(entry.key, {});
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<params::ProParams>>(loud)) << entry.key;
        auto& tree = *std::get<std::shared_ptr<params::ProParams>>(loud);
        const double output = *tree.get_plain(params::ids::OUTPUT);
        auto quiet = render::preset_params(entry.key, {{params::ids::OUTPUT, output - 12.0}});
        auto [l1, r1] = render::render_samples(tree, input, 48000);
        auto [l2, r2] = render::render_samples(*std::get<std::shared_ptr<params::ProParams>>(quiet), input, 48000);
        for (float v : l1) ASSERT_TRUE(std::isfinite(v)) << entry.key;
        const double loud_db = rms_db(l1, 4800), quiet_db = rms_db(l2, 4800);
        EXPECT_GT(loud_db, -80.0) << entry.key;
        if (output - 12.0 >= -35.0) {
            EXPECT_NEAR(loud_db - quiet_db, 12.0, 0.5) << entry.key;
        }
    }
    EXPECT_EQ(factory, 16);
}

TEST(PresetParams, OverridesApplyInOrderAndUnknownIdsAreRefused) {
    auto made = render::preset_params("init", {{5, 1}, {5, 2}, {1, -6}});
    auto& tree = *std::get<std::shared_ptr<params::ProParams>>(made);
    EXPECT_EQ(tree.get_plain(5), 1.0);  // a switch: 2 is on
    EXPECT_EQ(tree.get_plain(1), -6.0);
    auto refused = render::preset_params("init", {{13, 1, "13=1"}});
    EXPECT_EQ(std::get<std::string>(refused), "no parameter with id 13 (override 13=1)");
    auto unknown = render::preset_params("Init", {});
    const auto& text = std::get<std::string>(unknown);
    EXPECT_EQ(text.rfind("Unknown preset Init\nAvailable presets:\n  init\n  factory:", 0), 0u) << text;
}

TEST(RenderCommand, WritesTheRecordingThroughAPreset) {
    test_support::TempFolder folder;
    const auto out = folder.path() / "out.wav";
    const auto run = command({"render", "factory:SC/crispy.norvepreset", RECORDING.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    auto read = ir::Impulse::read(out.string());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const ir::Impulse>>(read)) << std::get<std::string>(read);
    const auto& rendered = *std::get<std::shared_ptr<const ir::Impulse>>(read);
    auto source = ir::Impulse::read(RECORDING.string());
    const auto& recording = *std::get<std::shared_ptr<const ir::Impulse>>(source);
    const size_t frames = recording.samples->size() / recording.channels;
    EXPECT_EQ(rendered.channels, 2);
    EXPECT_EQ(rendered.sample_rate, recording.sample_rate);
    EXPECT_EQ(rendered.samples->size(), 2 * frames);
    EXPECT_EQ(run.out, fmt::format("{} frames rendered to {}\n", frames, out.string()));
}

// A mono 16-bit WAV of n frames of a quiet tone, or with the header changed by `edit`.
std::vector<uint8_t> input_wav(size_t n, const std::function<void(wav_fixture::Spec&)>& edit = {}) {
    std::vector<int32_t> values(n);
    for (size_t i = 0; i < n; ++i) values[i] = int32_t(3000.0 * std::sin(0.05 * double(i)));
    wav_fixture::Spec spec;
    spec.data = wav_fixture::int_samples(values, 16);
    if (edit) edit(spec);
    return wav_fixture::build(spec);
}

// A float WAV whose sample at `bad_frame` is NaN.
std::vector<uint8_t> nan_wav(size_t n, size_t bad_frame) {
    std::vector<float> values(n, 0.1f);
    values[bad_frame] = std::nanf("");
    wav_fixture::Spec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.data = wav_fixture::float_samples(values);
    return wav_fixture::build(spec);
}

// Runs a command as the unprivileged user "nobody" when this test runs as root (root reads
// every file), else here; the command's status, standard output and error come back.
Run command_unprivileged(std::vector<std::string> args) {
    const auto report = test_support::unprivileged([&] {
        const Run run = command(args);
        return fmt::format("{} {}\n{}{}", run.status, run.out.size(), run.out, run.err);
    });
    int status = 0;
    size_t out_size = 0;
    const size_t line = report ? report->find('\n') : std::string::npos;
    if (line == std::string::npos || std::sscanf(report->c_str(), "%d %zu", &status, &out_size) != 2)
        return {-1, "", "child failed"};
    return {status, report->substr(line + 1, out_size), report->substr(line + 1 + out_size)};
}

// The closing line names the output as the errors name things: an ESC or a line break in the
// path reaches the terminal escaped, and the line stays one line.
TEST(RenderCommand, TheClosingLineEscapesTheOutputPath) {
    test_support::TempFolder folder;
    const auto input = folder.path() / "in.wav";
    test_support::write_bytes(input, input_wav(100));
    const auto out = folder.path() / "q\x1b[31m\nred.wav";
    const auto run = command({"render", "init", input.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(run.out, "100 frames rendered to " + folder.path().string() + "/q\\u{1b}[31m\\nred.wav\n");
}

TEST(RenderCommand, InputErrorsNameTheFileInCommandLineWords) {
    test_support::TempFolder folder;
    const auto out = folder / "out.wav";
    test_support::write_text(out, "the old render");
    const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        test_support::write_bytes(folder / name, bytes);
        return (folder / name).string();
    };
    const std::string locked = put("locked.wav", input_wav(100));
    ::chmod(locked.c_str(), 0);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(out.c_str(), 0666);
    const std::string too_long = (folder / (std::string(300, 'n') + ".wav")).string();
    // The error is the input path as typed, ": ", then what is wrong.
    struct Case { std::string input, problem; bool unprivileged = false; };
    const Case cases[] = {
        {(folder / "missing.wav").string(), "No such file or directory"},
        {too_long, "File name too long"},
        {locked, "Permission denied", true},
        {folder.path().string(), "not a regular file on this computer's drives"},
        {"/dev/zero", "not a regular file on this computer's drives"},
        {put("text.wav", {'h', 'i'}), "this WAV is damaged or uses an unsupported audio format"},
        {put("fast.wav", input_wav(100, [](auto& s) { s.sample_rate = 1'000'000'000; })),
         "the sample rate 1000000000 Hz is outside the 8000 to 384000 Hz the engine runs at"},
        {put("slow.wav", input_wav(100, [](auto& s) { s.sample_rate = 4000; })),
         "the sample rate 4000 Hz is outside the 8000 to 384000 Hz the engine runs at"},
        {put("rateless.wav", input_wav(100, [](auto& s) { s.sample_rate = 0; })),
         "not a mono or stereo WAV with a valid sample rate (1 channels at 0 Hz)"},
        {put("three.wav", input_wav(99, [](auto& s) { s.channels = 3; })),
         "not a mono or stereo WAV with a valid sample rate (3 channels at 48000 Hz)"},
        {put("empty.wav", input_wav(0)), "this WAV contains no audio samples"},
        {put("wide.wav", input_wav(100, [](auto& s) { s.tag = 3; s.bits = 64; })),
         "not PCM or 32-bit floating-point WAV audio (64-bit float samples)"},
        {put("short.wav", input_wav(1000, [](auto& s) { s.declared_data_bytes = 4000; })), "the WAV data is incomplete"},
        {put("nan.wav", nan_wav(1000, 700)), "this WAV contains invalid audio samples (frame 700)"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"render", "init", c.input, out.string()};
        const auto run = c.unprivileged ? command_unprivileged(args) : command(args);
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.err, "Error: " + commands::quoted(c.input + ": " + c.problem) + "\n");
        EXPECT_EQ(test_support::read_text(out), "the old render") << c.input;
    }
    // The inputs and the old output, and no temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 11);
}

// How a render in a child process is stopped while it writes its output.
enum class Stop { FileSizeError, FileSizeKill, SelfKill };

// Renders a two-second input into out in a child under a 64 KiB file size limit (the
// write fails with EFBIG when SIGXFSZ is ignored; the kernel kills the child at its
// default), or with no limit and a timer that kills the child half way.
int render_in_child(const fs::path& input, const fs::path& out, Stop stop) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (stop == Stop::SelfKill) {
            ::signal(SIGALRM, SIG_DFL);
            const itimerval timer{{0, 0}, {0, 100'000}};
            ::setitimer(ITIMER_REAL, &timer, nullptr);
        } else {
            ::signal(SIGXFSZ, stop == Stop::FileSizeError ? SIG_IGN : SIG_DFL);
            const rlimit limit{65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const Run run = command({"render", "init", input.string(), out.string()});
        ::_exit(run.err == "Error: " + commands::quoted(out.string() + ": File too large") + "\n" ? 3 : run.status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(RenderCommand, AFailedOrKilledRenderLeavesTheOldOutputWhole) {
    struct Case { Stop stop; int exit_code; int signal; };
    const Case cases[] = {
        {Stop::FileSizeError, 3, 0},        // the disk refuses a write: the message names the output
        {Stop::FileSizeKill, 0, SIGXFSZ},   // killed by the kernel in the middle of a write
        {Stop::SelfKill, 0, SIGALRM},       // killed while rendering
    };
    for (const auto& c : cases) {
        test_support::TempFolder folder;
        const auto input = folder / "in.wav";
        const auto out = folder / "out.wav";
        test_support::write_bytes(input, input_wav(20 * 48000));
        test_support::write_text(out, "the old render");
        const int status = render_in_child(input, out, c.stop);
        if (c.signal == 0) {
            ASSERT_TRUE(WIFEXITED(status)) << int(c.stop);
            EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << int(c.stop);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
                << "the temporary is removed";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << int(c.stop) << " exited " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.signal) << int(c.stop);
        }
        EXPECT_EQ(test_support::read_text(out), "the old render") << int(c.stop);
    }
}

TEST(RenderCommand, OutputErrorsNameTheOutputAndKeepWhatWasThere) {
    test_support::TempFolder folder;
    const auto input = folder / "in.wav";
    test_support::write_bytes(input, input_wav(1000));
    fs::create_directories(folder / "a folder");
    struct Case { fs::path out; std::string problem; };
    const Case cases[] = {
        {folder / "missing/out.wav", "No such file or directory"},
        {folder / "a folder", "Is a directory"},
    };
    for (const auto& c : cases) {
        const auto run = command({"render", "init", input.string(), c.out.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Error: " + commands::quoted(c.out.string() + ": " + c.problem) + "\n");
    }
    EXPECT_TRUE(fs::is_directory(folder / "a folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// The render's output through every kind of place: the same rule as every file the tools
// write. A refused output is refused before anything is rendered: the input's bad sample
// at frame 700 would be the error otherwise. A stream gets one whole WAV whose header holds
// its final sizes from the start, byte for byte the file a render to a path makes.
class RenderTo : public ::testing::TestWithParam<test_support::Place> {};

Run render_into(test_support::OutputPlace& place, const fs::path& input) {
    Run run;
    place.write([&] { run = command({"render", "init", input.string(), place.path().string()}); });
    return run;
}

TEST_P(RenderTo, TheOutputGetsTheRenderOrIsRefusedBeforeItRuns) {
    test_support::OutputPlace place(GetParam());
    if (place.unavailable()) GTEST_SKIP() << *place.unavailable();
    test_support::TempFolder inputs;
    const auto input = inputs / "in.wav";
    const auto reference = inputs / "reference.wav";
    // 20,000 frames: 160,068 bytes, more than a pipe holds at once.
    test_support::write_bytes(input, place.refusal() != 0 ? nan_wav(20000, 700) : input_wav(20000));
    if (place.refusal() == 0) {
        ASSERT_EQ(command({"render", "init", input.string(), reference.string()}).status, 0);
    }

    const auto run = render_into(place, input);
    if (place.refusal() != 0) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Error: " + commands::quoted(place.path().string() + ": " + std::strerror(place.refusal())) +
                               "\n");
        for (const auto& fault : place.faults({})) ADD_FAILURE() << fault;
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        // A WAV on standard output reaches its reader alone: the closing line goes to
        // standard error.
        const std::string closing = fmt::format("20000 frames rendered to {}\n", place.path().string());
        EXPECT_EQ(run.out, place.on_stdout() ? "" : closing);
        EXPECT_EQ(run.err, place.on_stdout() ? closing : "");
        for (const auto& fault : place.faults(test_support::read_bytes(reference))) ADD_FAILURE() << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, RenderTo, ::testing::ValuesIn(test_support::ALL_PLACES),
                         [](const auto& info) { return test_support::place_name(info.param); });

// A WAV written to a pipe cannot have its lengths filled in afterwards: a program that
// writes one leaves the RIFF and data lengths at 0xFFFFFFFF. Saved to a file, its data run
// to the end of the file.
TEST(RenderCommand, AWavOfUnknownLengthIsReadToTheEndOfItsFile) {
    test_support::TempFolder folder;
    const auto input = folder / "piped.wav";
    const auto out = folder / "out.wav";
    test_support::write_bytes(input, input_wav(48000, [](wav_fixture::Spec& s) {
                                  s.declared_data_bytes = 0xFFFFFFFF;
                                  s.declared_riff_bytes = 0xFFFFFFFF;
                              }));
    const auto run = command({"render", "init", input.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fmt::format("48000 frames rendered to {}\n", out.string()));
    EXPECT_EQ(fs::file_size(out), 68 + 8 * 48000);
}

// More samples than the impulse loader takes (16,777,216): stereo at 192 kHz, the cheapest
// rate per frame, with the cabinet off; the data are zeros in a sparse file.
TEST(RenderCommand, RendersInputsLongerThanTheImpulseLimitInBlocks) {
    test_support::TempFolder folder;
    const auto input = folder / "long.wav";
    const auto out = folder / "out.wav";
    constexpr uint64_t frames = (uint64_t{ir::MAX_SAMPLES} + 2) / 2;
    wav_fixture::Spec spec;
    spec.channels = 2;
    spec.sample_rate = 192000;
    spec.declared_data_bytes = int64_t(frames * 4);
    test_support::write_bytes(input, wav_fixture::build(spec));
    fs::resize_file(input, fs::file_size(input) + frames * 4);

    EXPECT_EQ(std::get<std::string>(ir::Impulse::read(input.string())), "This IR exceeds the 64 MiB decoded-audio limit.");
    const auto run = command({"render", "init", input.string(), out.string(), "4=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fmt::format("{} frames rendered to {}\n", frames, out.string()));
    EXPECT_EQ(fs::file_size(out), 68 + 8 * frames);
}

TEST(RenderCommand, ErrorsWriteNothing) {
    test_support::TempFolder folder;
    const auto out = folder.path() / "out.wav";
    const auto foreign = folder.path() / "foreign.wav";
    std::ofstream(foreign) << "not a wav file at all";
    struct Case { std::vector<std::string> args; std::string error_start; };
    const Case cases[] = {
        {{"render", "nothing", RECORDING.string(), out.string()}, "Error: \"Unknown preset nothing\\nAvailable presets:"},
        {{"render", "init", (folder.path() / "missing.wav").string(), out.string()}, "Error: \""},
        {{"render", "init", foreign.string(), out.string()}, "Error: \""},
        // Named as typed, as a number error names it.
        {{"render", "init", RECORDING.string(), out.string(), "1=0", "+13=1.50"},
         "Error: \"no parameter with id 13 (override +13=1.50)\""},
        {{"render", "init", RECORDING.string(), out.string(), "1"}, "Error: \"Unexpected operand 1 (parameter overrides"},
        {{"render", "init", RECORDING.string()}, "Error: \"render <preset key|init>"},
    };
    for (const auto& c : cases) {
        const auto run = command(c.args);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_EQ(run.err.rfind(c.error_start, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(out)) << run.err;
    }
}

}  // namespace

namespace {

TEST(ImportLegacyPresetsCommand, ConvertsIntoTheDestination) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    fs::create_directories(legacy);
    fs::create_directories(destination);
    test_support::write_text(legacy / "Lead.xml",
                             "<?xml version=\"1.0\"?>\n<APVTSQuorvaAmpPro>\n  <PARAM id=\"id_preAmp_drive\" "
                             "value=\"8\"/>\n</APVTSQuorvaAmpPro>\n");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 preset imported\n");
    EXPECT_TRUE(fs::exists(destination / "Lead.norvepreset"));
}

TEST(ImportLegacyPresetsCommand, NamesEverySkippedFileAndCountsOnlyTheImported) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    test_support::write_text(legacy / "Lead.xml",
                             "<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" value=\"8\"/></APVTSQuorvaAmpPro>");
    test_support::write_text(legacy / "Broken.xml", "<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" val");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Skipped " + (legacy / "Broken.xml").string() + ": cut off before </APVTSQuorvaAmpPro>\n" +
                           "1 preset imported\n");
    EXPECT_TRUE(fs::exists(destination / "Lead.norvepreset"));
    EXPECT_FALSE(fs::exists(destination / "Broken.norvepreset"));
}

TEST(ImportLegacyPresetsCommand, OneBadValueIsNamedAndTheRestImported) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    test_support::write_text(legacy / "Lead.xml",
                             "<APVTSQuorvaAmpPro><PARAM id=\"id_outputLevel\" value=\"loud\"/>"
                             "<PARAM id=\"id_preAmp_drive\" value=\"8\"/></APVTSQuorvaAmpPro>");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Ignored in " + (legacy / "Lead.xml").string() +
                           ": the value \"loud\" of id_outputLevel is not a number\n1 preset imported\n");
    EXPECT_TRUE(fs::exists(destination / "Lead.norvepreset"));
}

// The names in the report are written as --list-presets writes keys: a line break in a name
// stays inside its line, and names that differ only in bytes that are not UTF-8 stay apart.
TEST(ImportLegacyPresetsCommand, NamesInTheReportAreEscaped) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    test_support::write_text(legacy / "Line\nbreak.xml", "<APVTSQuorvaAmpPro>");
    test_support::write_text(legacy / "Caf\xe9.xml", "<other/>");
    test_support::write_text(legacy / "Caf\xe8.xml", "<other/>");
    test_support::write_text(legacy / "Tab\there.xml",
                             "<APVTSQuorvaAmpPro><PARAM id=\"id_outputLevel\" value=\"a\rb\"/>"
                             "<PARAM id=\"id_preAmp_drive\" value=\"8\"/></APVTSQuorvaAmpPro>");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string at = legacy.string() + "/";
    EXPECT_EQ(run.out, "Skipped " + at + "Caf\\xe8.xml: not a 1.3 preset of this product\n" +
                           "Skipped " + at + "Caf\\xe9.xml: not a 1.3 preset of this product\n" +
                           "Skipped " + at + "Line\\nbreak.xml: cut off before </APVTSQuorvaAmpPro>\n" +
                           "Ignored in " + at + "Tab\\there.xml: the value \"a\\rb\" of id_outputLevel is not a number\n" +
                           "1 preset imported\n");
}

// A 1.3 preset whose Preamp Drive is the given value.
std::string legacy_preset(int drive) {
    return fmt::format("<APVTSQuorvaAmpPro><PARAM id=\"id_preAmp_drive\" value=\"{}\"/></APVTSQuorvaAmpPro>", drive);
}

// The user presets a library finds in the folder, each loaded: a file cut short or mixed
// from two writers would not load.
std::vector<std::string> whole_presets_in(const fs::path& folder) {
    presets::Library library;
    library.user_folder = folder;
    std::vector<std::string> names;
    for (const auto& entry : library.entries()) {
        if (entry.kind != presets::EntryKind::User) continue;
        const auto state = library.state(entry);
        if (std::holds_alternative<std::optional<norve_core::state_blob::DeserializedState>>(state)) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two imports into one folder at once, as two processes started together, round after
// round: both succeed, every converted preset is whole, nothing else is left there, and each
// preset is counted by exactly one of them (the other says it was converted before).
TEST(ImportLegacyPresetsCommand, TwoImportsIntoOneFolderAtOnceBothSucceed) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i) {
        expected.push_back(fmt::format("Preset {:02}", i));
        test_support::write_text(legacy / (expected.back() + ".xml"), legacy_preset(i % 10));
    }
    for (int round = 0; round < 8; ++round) {
        const auto destination = folder.path() / fmt::format("round {}", round);
        // Both children wait on the gate until it closes, then import at once.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = ::fork();
            if (children[k] == 0) {
                ::close(gate[1]);
                char byte;
                while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
                if (run.status != 0) std::fprintf(stderr, "round %d, import %d: %s", round, k, run.err.c_str());
                test_support::write_text(folder.path() / fmt::format("report {} {}", round, k), run.out);
                ::_exit(run.status == 0 ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        EXPECT_EQ(whole_presets_in(destination), expected) << "round " << round;
        EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 24) << "round " << round;
        size_t imported = 0;
        for (int k = 0; k < 2; ++k) {
            const std::string report = test_support::read_text(folder.path() / fmt::format("report {} {}", round, k));
            size_t count = 0, before = 0;
            for (size_t at = 0; (at = report.find(": converted before: ", at)) != std::string::npos; ++at) ++before;
            ASSERT_EQ(std::sscanf(report.substr(report.rfind('\n', report.size() - 2) + 1).c_str(), "%zu presets imported",
                                  &count),
                      1)
                << report;
            EXPECT_EQ(count + before, 24u) << "round " << round << ", import " << k << ":\n" << report;
            imported += count;
        }
        EXPECT_EQ(imported, 24u) << "round " << round;
    }
}

// What a killed writer left in the preset folder is never listed, and the next listing there,
// or the next import of that same preset, removes it once it is old enough to belong to no
// live writer.
TEST(ImportLegacyPresetsCommand, ADeadWritersLeftoverIsNotListedAndGoes) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    test_support::write_text(legacy / "Lead.xml", legacy_preset(8));
    ASSERT_EQ(command({"import-legacy-presets", legacy.string(), destination.string()}).status, 0);
    // A whole preset under a temporary's name, as a writer killed before its rename leaves it.
    const auto leftover = destination / ".Crunch.norvepreset.31337-0.saving";
    const auto plant = [&] {
        fs::copy_file(destination / "Lead.norvepreset", leftover);
        const auto two_days_ago = ::time(nullptr) - 2 * 24 * 3600;
        const timespec times[2] = {{two_days_ago, 0}, {two_days_ago, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
    };

    plant();
    EXPECT_EQ(whole_presets_in(destination), std::vector<std::string>{"Lead"});
    EXPECT_FALSE(fs::exists(leftover));

    plant();
    const auto more = folder.path() / "more";
    test_support::write_text(more / "Crunch.xml", legacy_preset(2));
    const auto run = command({"import-legacy-presets", more.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 preset imported\n");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(whole_presets_in(destination), (std::vector<std::string>{"Crunch", "Lead"}));
}

// Two 1.3 files of one import whose names differ only in the extension's case convert to one
// preset: the second is told to have the first one's name, not to have been converted
// before, as a file converted by an earlier import is.
TEST(ImportLegacyPresetsCommand, TwoFilesOfOneImportWithOnePresetNameAreToldApart) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    test_support::write_text(legacy / "a.XML", legacy_preset(8));
    test_support::write_text(legacy / "a.xml", legacy_preset(2));
    test_support::write_text(legacy / "b.xml", legacy_preset(2));
    test_support::write_text(destination / "b.norvepreset", "from an earlier import");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Skipped " + (legacy / "b.xml").string() + ": converted before: " +
                           (destination / "b.norvepreset").string() + " exists\n" + "Skipped " +
                           (legacy / "a.xml").string() + ": has the preset name of " + (legacy / "a.XML").string() +
                           ", converted in this import: " + (destination / "a.norvepreset").string() + " exists\n" +
                           "1 preset imported\n");
}

// A file or folder the system will not let us read leaves the import incomplete: the rest
// is imported, every one of them is named, and the import fails. Root reads everything, so
// as root the import runs as "nobody".
TEST(ImportLegacyPresetsCommand, FilesThatCannotBeReadFailTheImportAfterTheRest) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    for (const char* name : {"Lead.xml", "Locked.xml", "Closed/Inside.xml", "Open/Crunch.xml"})
        test_support::write_text(legacy / name, legacy_preset(5));
    fs::create_directories(destination);
    for (const auto& shared : {folder.path(), legacy, legacy / "Open", destination}) fs::permissions(shared, fs::perms::all);
    for (const char* name : {"Lead.xml", "Open/Crunch.xml"})
        fs::permissions(legacy / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(legacy / "Locked.xml", fs::perms::none);
    fs::permissions(legacy / "Closed", fs::perms::none);
    const auto run = command_unprivileged({"import-legacy-presets", legacy.string(), destination.string()});
    fs::permissions(legacy / "Closed", fs::perms::owner_all);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "Skipped " + (legacy / "Closed").string() + ": cannot be read: Permission denied\n" +
                           "Skipped " + (legacy / "Locked.xml").string() + ": cannot be read: Permission denied\n" +
                           "2 presets imported\n");
    EXPECT_EQ(run.err, "Error: \"the import is incomplete: 2 files or folders could not be read or converted\"\n");
    EXPECT_EQ(whole_presets_in(destination), (std::vector<std::string>{"Crunch", "Lead"}));

    // One left out, once the rest are there.
    fs::permissions(legacy / "Closed", fs::perms::all);
    const auto again = command_unprivileged({"import-legacy-presets", legacy.string(), destination.string()});
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(again.err, "Error: \"the import is incomplete: 1 file or folder could not be read or converted\"\n");
    EXPECT_TRUE(again.out.ends_with("\n1 preset imported\n")) << again.out;
}

// An import that a write error stops (a plain file where a subfolder goes) ends with the
// error and status 1, and says how many presets it wrote before, which stay.
TEST(ImportLegacyPresetsCommand, AWriteErrorSaysHowManyPresetsWereImportedBeforeIt) {
    test_support::TempFolder folder;
    const auto legacy = folder.path() / "legacy";
    const auto destination = folder.path() / "converted";
    for (const char* name : {"A.xml", "B.xml", "Sub/C.xml"}) test_support::write_text(legacy / name, legacy_preset(5));
    test_support::write_text(destination / "Sub", "a plain file");
    const auto run = command({"import-legacy-presets", legacy.string(), destination.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "2 presets imported before the error\n");
    EXPECT_EQ(run.err, "Error: " + commands::quoted((destination / "Sub").string() + ": Not a directory") + "\n");
    EXPECT_EQ(whole_presets_in(destination), (std::vector<std::string>{"A", "B"}));
}

}  // namespace

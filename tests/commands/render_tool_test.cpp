// The render tool end to end: presets, overrides, the input recording and the file written.
#include "commands/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "commands.hpp"
#include "presets.hpp"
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
        if (output - 12.0 >= -35.0) EXPECT_NEAR(loud_db - quiet_db, 12.0, 0.5) << entry.key;
    }
    EXPECT_EQ(factory, 16);
}

TEST(PresetParams, OverridesApplyInOrderAndUnknownIdsAreRefused) {
    auto made = render::preset_params("init", {{5, 1}, {5, 2}, {1, -6}});
    auto& tree = *std::get<std::shared_ptr<params::ProParams>>(made);
    EXPECT_EQ(tree.get_plain(5), 1.0);  // a switch: 2 is on
    EXPECT_EQ(tree.get_plain(1), -6.0);
    auto refused = render::preset_params("init", {{13, 1}});
    EXPECT_EQ(std::get<std::string>(refused), "no parameter with id 13");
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
        {{"render", "init", RECORDING.string(), out.string(), "13=1"}, "Error: \"no parameter with id 13\""},
        {{"render", "init", RECORDING.string(), out.string(), "1"}, "Error: \"parameter overrides are id=value\""},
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
    EXPECT_EQ(run.out, "1 presets imported\n");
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
                           "1 presets imported\n");
    EXPECT_TRUE(fs::exists(destination / "Lead.norvepreset"));
    EXPECT_FALSE(fs::exists(destination / "Broken.norvepreset"));
}

}  // namespace

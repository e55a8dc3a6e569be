// The preset loudness tool: the table of one folder of renders, and a whole run over short
// recordings in a temporary project root.
#include "levels/preset_levels.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sstream>

#include "calibrate/recordings_fixture.hpp"
#include "support/tool_run.hpp"
#include "commands.hpp"
#include "commands/render.hpp"

namespace {

namespace fs = std::filesystem;

// The minus in the lean column is U+2212, not a hyphen, and the tests compare the header byte for
// byte. The expected rows below rely on this column order.
const std::string HEADER =
    "| Preset | LUFS | vs Init LU | SC vs Init LU | SC strike vs Init dB | HB vs Init LU | HB strike vs Init dB | "
    "Lean R\u2212L dB | Correlation | Side/mid dB |";
const std::string ALIGNMENT = "| --- | --: | --: | --: | --: | --: | --: | --: | --: | --: |";

// The two ranges cover all 8000 frames, so the last one needs frame 7999 to exist. The refusal
// test depends on that.
levels::Playing small_playing() {
    levels::Playing p;
    p.rate = 8000;
    p.samples = recordings_fixture::plucked(8000, 1.0, {0.1});
    p.ranges = {{0, 4000}, {4000, 8000}};
    return p;
}

std::vector<float> scaled(const std::vector<float>& x, float gain) {
    auto y = x;
    for (float& v : y) v *= gain;
    return y;
}

TEST(Table, InitFirstThenByteOrderAgainstInit) {
    test_support::TempFolder dir;
    const auto p = small_playing();
    // The order here is deliberately not the expected row order. Init comes first although "H"
    // sorts before "I", and "SC B" comes before "SC b" because the byte for "B" is lower.
    const std::vector<std::pair<const char*, float>> renders = {
        {"SC b", 2.0f}, {"HB a", 1.0f}, {"Init", 1.0f}, {"SC B", 0.5f}, {"HB silent", 0.0f}};
    // Both channels get the same samples, which fixes the last three cells: lean 0, correlation 1
    // and no side signal, so side/mid is -inf.
    for (const auto& [name, gain] : renders)
        ASSERT_FALSE(render::write_stereo(dir / fmt::format("{}.wav", name), 8000, scaled(p.samples, gain),
                                          scaled(p.samples, gain)));
    // Neither the text file nor the folder may get a row: two heading lines plus five renders make
    // the seven lines expected below.
    test_support::write_text(dir / "notes.txt", "not a render");
    fs::create_directory(dir / "folder");
    auto made = levels::table(dir.path(), p);
    ASSERT_TRUE(std::holds_alternative<levels::TableText>(made)) << std::get<std::string>(made);
    const auto lines = test_support::lines_of(std::get<levels::TableText>(made).text);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], HEADER);
    EXPECT_EQ(lines[1], ALIGNMENT);
    EXPECT_TRUE(lines[2].starts_with("| Init | -")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(" | +0.00 | +0.00 | +0.00 | +0.00 | +0.00 | +0.00 | 1.000 | -inf |")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("| HB a | ")) << lines[3];
    // Silence puts the loudness and its five comparisons at -inf. With no signal in either channel
    // the lean and side/mid ratios are undefined and print as NaN, while correlation prints as
    // 0.000.
    EXPECT_EQ(lines[4], "| HB silent | -inf | -inf | -inf | -inf | -inf | -inf | NaN | 0.000 | NaN |");
    EXPECT_TRUE(lines[5].starts_with("| SC B | ")) << lines[5];
    // Halving the samples is 20·log10(0.5) = -6.02 dB, and all five comparisons show it.
    EXPECT_NE(lines[5].find(" | -6.02 | -6.02 | -6.02 | -6.02 | -6.02 | "), std::string::npos) << lines[5];
    EXPECT_TRUE(lines[6].starts_with("| SC b | ")) << lines[6];
    EXPECT_NE(lines[6].find(" | +6.02 | +6.02 | +6.02 | "), std::string::npos) << lines[6];
}

TEST(Table, WithoutInitTheComparisonsStayEmpty) {
    test_support::TempFolder dir;
    const auto p = small_playing();
    ASSERT_FALSE(render::write_stereo(dir / "HB a.wav", 8000, p.samples, p.samples));
    const auto lines = test_support::lines_of(std::get<levels::TableText>(levels::table(dir.path(), p)).text);
    ASSERT_EQ(lines.size(), 3u);
    // Only the five comparison cells need Init. Lean, correlation and side/mid come from the
    // render alone and are still filled.
    EXPECT_NE(lines[2].find(" |  |  |  |  |  | +0.00 | 1.000 | -inf |"), std::string::npos) << lines[2];

    test_support::TempFolder empty;
    EXPECT_EQ(std::get<levels::TableText>(levels::table(empty.path(), p)).text, HEADER + "\n" + ALIGNMENT + "\n");
}

TEST(Table, RefusesRendersThatAreNotOfInput) {
    const auto p = small_playing();
    struct Case { uint16_t channels; uint32_t rate; size_t frames; };
    // One fault per case: mono, the wrong rate, and one frame fewer than the ranges need. All
    // three give the same message.
    const Case cases[] = {{1, 8000, 8000}, {2, 16000, 8000}, {2, 8000, 7999}};
    for (const auto& c : cases) {
        test_support::TempFolder dir;
        recordings_fixture::write_wav(dir / "x.wav", c.rate, std::vector<float>(c.frames * c.channels, 0.1f),
                                      c.channels);
        auto made = levels::table(dir.path(), p);
        ASSERT_TRUE(std::holds_alternative<std::string>(made));
        EXPECT_EQ(std::get<std::string>(made),
                  fmt::format("{} is not a stereo render of input.wav at 8000 Hz", (dir / "x.wav").string()));
    }
    // Longer renders are fine: only the recordings' ranges are measured.
    test_support::TempFolder dir;
    recordings_fixture::write_wav(dir / "x.wav", 8000, std::vector<float>(2 * 9000, 0.1f), 2);
    EXPECT_TRUE(std::holds_alternative<levels::TableText>(levels::table(dir.path(), p)));
}

TEST(PresetLevels, RendersInitAndTheFactoryPresetsAndTablesEachFolder) {
    recordings_fixture::Root root;
    root.audition(8000, 0.3, {0.05});
    const fs::path out = root.path() / "levels";
    // A folder that exists before the run is tabled too. It holds no renders, so its table is only
    // the two heading lines.
    fs::create_directories(out / "a-other");
    const auto run = test_support::run_tool(root.path(), {"preset-levels", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // Two folders in byte order, each "\n{path}\n\n{table}\n".
    ASSERT_EQ(lines.size(), 6u + 6u + 17u) << run.out;
    EXPECT_EQ(lines[1], (out / "a-other").string());
    EXPECT_EQ(lines[3], HEADER);
    EXPECT_EQ(lines[7], (out / "current").string());
    EXPECT_TRUE(lines[11].starts_with("| Init | "));
    EXPECT_TRUE(lines[12].starts_with("| HB airy drive | "));
    size_t renders = 0;
    for (const auto& entry : fs::directory_iterator(out / "current")) renders += entry.path().extension() == ".wav";
    EXPECT_EQ(renders, 17u);
    EXPECT_TRUE(fs::exists(out / "input.wav"));
}

}  // namespace

// The release comparison: 1.3.0's feed factor, staging, the feed table printout and the Init
// level against reference renders placed in "1.3.0".
#include "released/released.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <sstream>

#include "calibrate/recordings.hpp"
#include "calibrate/recordings_fixture.hpp"
#include "support/tool_run.hpp"
#include "commands.hpp"
#include "ir.hpp"
#include "released/tables.hpp"

namespace {

namespace fs = std::filesystem;

// The drive scale is interpolated between positions; at the ends one position alone counts.
TEST(ReleaseFeedFactor, UsesTheDriveScaleAtItsEnds) {
    // Each output sample is half its input sample, which is where the 0.5 in the expected value
    // below comes from.
    const std::vector<float> in = {0.5f, -0.5f, 0.5f, -0.5f}, out = {0.25f, -0.25f, 0.25f, -0.25f};
    const float unit = 1.0381627f / 0.530222f / 0.030971201f;
    struct Case { float drive; float scale; };
    // Positions are 0.222 apart starting at -1, so 0.998 is position 9 (-1 + 9 * 0.222) and 1.0
    // lies past it but still gets the last scale. The fourth case sits at 2.5 steps, halfway
    // between positions 2 and 3, and expects their mean.
    const Case cases[] = {{-1.0f, released::RELEASE_DRIVE_SCALE[0]},
                          {0.998f, released::RELEASE_DRIVE_SCALE[9]},
                          {1.0f, released::RELEASE_DRIVE_SCALE[9]},
                          {-1.0f + 0.222f * 2.5f, 0.5f * (released::RELEASE_DRIVE_SCALE[2] + released::RELEASE_DRIVE_SCALE[3])}};
    for (const auto& c : cases)
        EXPECT_NEAR(released::release_feed_factor(c.drive, in, out), c.scale * unit * 0.5f, c.scale * unit * 1e-5f)
            << c.drive;
}

TEST(Released, StageWritesTheTwoRecordingsAndSaysWhere) {
    recordings_fixture::Root root;
    root.audition(8000, 0.25, {0.02});
    // The test makes neither "made" nor "here", so staging has to create the nested folders
    // itself.
    const fs::path dir = root.path() / "made/here";
    const auto run = test_support::run_tool(root.path(), {"released", dir.string(), "stage"});
    // Stops the test here on failure, since the checks below read the files this run wrote.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fmt::format("staged {0}/single-coil-plucks-strum-chord.wav\n"
                                   "staged {0}/humbucker-plucks-strum-chord.wav\n"
                                   "render them with verification/reference/released into {0}/1.3.0, then run "
                                   "released {0}\n",
                                   dir.string()));
    // If loading gave the other alternative, std::get throws and the test fails at this point.
    const auto recordings = std::get<calibrate::Recordings>(calibrate::load_recordings(root.path()));
    const char* names[] = {"single-coil-plucks-strum-chord.wav", "humbucker-plucks-strum-chord.wav"};
    size_t count = 0;
    // Counting every entry shows that staging leaves nothing else behind, not even the "1.3.0"
    // folder that its message mentions.
    for (const auto& entry : fs::directory_iterator(dir)) (void)entry, ++count;
    EXPECT_EQ(count, 2u);
    // The order of names must match the order of recordings.clips: 0 is the single coil, 1 the
    // humbucker.
    for (size_t k = 0; k < 2; ++k) {
        auto read = ir::Impulse::read((dir / names[k]).string());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const ir::Impulse>>(read)) << names[k];
        const auto& staged = *std::get<std::shared_ptr<const ir::Impulse>>(read);
        EXPECT_EQ(staged.channels, 1);
        EXPECT_EQ(staged.sample_rate, 8000u);
        // Samples are compared for exact equality, so staging may neither round nor rescale them.
        EXPECT_EQ(*staged.samples, recordings.clips[k]);
    }
}

// Without reference renders the comparison names the missing files and fails before it
// measures anything, as it does with one of them; with the staged recording scaled by a
// known gain as the reference, 1.3.0's level is that gain.
TEST(Released, ComparesWithReferenceRendersWhenPresent) {
    recordings_fixture::Root root;
    root.audition(8000, 0.25, {0.02});
    const fs::path dir = root.path() / "cmp";
    // This goes to the error stream, while the lines built by missing go to standard output. Both
    // are compared whole, so any extra line in either fails the test.
    const std::string cannot_compare = fmt::format(
        "Error: \"the Init level cannot be compared with 1.3.0: {}/1.3.0 needs both renders of "
        "verification/reference/released\"\n",
        dir.string());
    const auto missing = [&](const char* name) {
        return fmt::format("{} missing; render it with verification/reference/released\n",
                           (dir / "1.3.0" / name).string());
    };
    auto run = test_support::run_tool(root.path(), {"released", dir.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, cannot_compare);
    // Only the two missing renders are named: no feed table was measured.
    EXPECT_EQ(run.out, missing("single-coil-plucks-strum-chord.wav") + missing("humbucker-plucks-strum-chord.wav"));
    // The recordings to render are staged all the same.
    EXPECT_TRUE(fs::is_regular_file(dir / "single-coil-plucks-strum-chord.wav"));

    // Reference renders: the staged single coil at half level as a mono file, the humbucker
    // at a quarter as a stereo file at another rate.
    const auto recordings = std::get<calibrate::Recordings>(calibrate::load_recordings(root.path()));
    std::vector<float> sc = recordings.clips[0], hb;
    // Halving the samples gives 20 * log10(0.5) = -6.02 dB, and the quarter used for the humbucker
    // gives -12.04 dB. These are the levels expected in the report below.
    for (float& v : sc) v *= 0.5f;
    // Each sample is pushed twice, once per channel, to give the interleaved layout of a stereo
    // file with equal channels.
    for (float v : recordings.clips[1]) hb.push_back(0.25f * v), hb.push_back(0.25f * v);
    recordings_fixture::write_wav(dir / "1.3.0/single-coil-plucks-strum-chord.wav", 8000, sc);
    run = test_support::run_tool(root.path(), {"released", dir.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, cannot_compare);
    // With the single coil in place, the humbucker is the one file still named, and the run fails
    // just as it did with both absent.
    EXPECT_EQ(run.out, missing("humbucker-plucks-strum-chord.wav"));
    // The samples are not resampled: the file merely declares 44100, so it plays faster at an
    // unchanged level. The last argument is the channel count that hb was interleaved for.
    recordings_fixture::write_wav(dir / "1.3.0/humbucker-plucks-strum-chord.wav", 44100, hb, 2);
    run = test_support::run_tool(root.path(), {"released", dir.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // The sum follows the blocks of the report and fixes the indexes used below: 0 and 1 open it,
    // 2 to 19 are table rows, 21 to 23 the three model lines, 25 the Init heading and 26 to 28 the
    // levels. A line added anywhere shifts all that follow it.
    ASSERT_EQ(lines.size(), 2u + 18u + 1u + 3u + 2u + 3u) << run.out;
    EXPECT_EQ(lines[0], "RELEASED_FEED as 1.3.0 fed its power stage on the staged recordings:");
    for (size_t i = 2; i < 20; ++i) {
        EXPECT_TRUE(lines[i].starts_with("        ") && lines[i].ends_with(",")) << lines[i];
        // The 18 rows form three groups of six. The last row of a group (i = 7, 13 and 19) has 6
        // commas and the others 7, so a group holds 5 * 7 + 6 = 41.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), (i - 2) % 6 == 5 ? 6 : 7) << lines[i];
    }
    // The difference itself is left open; just the wording around it is checked.
    EXPECT_TRUE(lines[21].starts_with("model 0: ") && lines[21].ends_with(" dB from the committed table"));
    EXPECT_EQ(lines[25], "Init with Sag off, output over input:");
    EXPECT_TRUE(lines[26].starts_with("  single-coil-plucks-strum-chord.wav: 1.3.0 -6.02 dB, this build before its "
                                      "headroom "));
    EXPECT_TRUE(lines[27].starts_with("  humbucker-plucks-strum-chord.wav: 1.3.0 -12.04 dB, "));
    EXPECT_TRUE(lines[28].starts_with("RELEASED_OUTPUT matching 1.3.0: "));
    // The committed figure is spelled out in this text, so a change to it has to be made here as
    // well.
    EXPECT_TRUE(lines[28].ends_with(" from the committed 1.6398); retained for RMS comparison; output grids use the "
                                    "full-cabinet strike anchor"));
}

TEST(Feed, PrintsThisBuildAndTheReleaseFigure) {
    recordings_fixture::Root root;
    root.audition(8000, 0.25, {0.02});
    const auto input = (root.path() / calibrate::SINGLE_COIL).string();
    const auto plain = test_support::run_tool(root.path(), {"feed", "init", input});
    ASSERT_EQ(plain.status, 0) << plain.err;
    float mine = 0, release = 0;
    ASSERT_EQ(std::sscanf(plain.out.c_str(), "%f %f", &mine, &release), 2);
    // Printing the parsed figures again and comparing the whole output pins its form: two numbers
    // with four decimals, one space and a line end, with nothing before or after.
    EXPECT_EQ(plain.out, fmt::format("{:.4f} {:.4f}\n", mine, release));
    // The Input parameter shifts both figures by its level.
    const auto louder = test_support::run_tool(root.path(), {"feed", "init", input, "0=6"});
    float mine6 = 0, release6 = 0;
    // The exit status of this run is not checked separately; output without two figures stops the
    // test here, before the zeros above could be compared.
    ASSERT_EQ(std::sscanf(louder.out.c_str(), "%f %f", &mine6, &release6), 2);
    // Only the direction is checked, not that 6 raises the figures by a given amount.
    EXPECT_GT(mine6, mine);
    EXPECT_GT(release6, release);
    const auto unknown = test_support::run_tool(root.path(), {"feed", "no such preset", input});
    EXPECT_EQ(unknown.status, 1);
    // Leaving out the recording gives the usage line as the error, whereas the unknown preset
    // above is checked by its exit status alone.
    EXPECT_EQ(test_support::run_tool(root.path(), {"feed", "init"}).err,
              "Error: \"feed <preset key|init> <input.wav> [id=value ...]\"\n");
}

}  // namespace

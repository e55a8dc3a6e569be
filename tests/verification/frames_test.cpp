// Headless frames on this machine's EGL (Mesa, no X server): the viewport, the capture of a
// few cases with every check, and the carousel moves, whose last frame must equal a freshly
// opened window byte for byte. One process draws everything; llvmpipe runs on one thread.
#include "verification.hpp"
#include "verification/transition.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::TempFolder;

// The variable is set during static initialization, ahead of any test body that opens a GPU
// context. The last argument overwrites a value inherited from the shell, and a return of 0 from
// setenv makes this true, which the first drawing test asserts.
const bool pinned = [] { return ::setenv("LP_NUM_THREADS", "1", 1) == 0; }();

TEST(Viewport, PhysicalSizeOfAScale) {
    struct Row {
        float scale;
        uint32_t width, height;
    };
    // The last row settles the rounding: 864 × 0.501 = 432.864 gives 433 and 476 × 0.501 = 238.476
    // gives 238, so each side goes to the nearest whole pixel. Cutting off would give 432,
    // rounding up 239.
    constexpr Row rows[] = {{1, 864, 476}, {0.5f, 432, 238}, {1.5f, 1296, 714}, {2, 1728, 952}, {0.501f, 433, 238}};
    for (const Row& r : rows)
        EXPECT_EQ(verification::viewport_size(r.scale), std::make_pair(r.width, r.height)) << r.scale;
}

TEST(Frames, AFrameIsTheViewportAndRepeatsExactly) {
    ASSERT_TRUE(pinned);
    auto opened = verification::headless_gpu(0.5f);
    // The streamed std::get runs only when the assertion fails, which is just when the variant
    // holds the error string. On success it would throw.
    ASSERT_TRUE(std::holds_alternative<verification::Headless>(opened)) << std::get<std::string>(opened);
    verification::Headless& h = std::get<verification::Headless>(opened);
    EXPECT_EQ(h.width, 432u);
    EXPECT_EQ(h.height, 238u);
    verification::State s = verification::signal_case(false);
    // The same cache goes to the sync and to both renders, so a difference between the two frames
    // can only come from the drawing itself.
    const ui::Cache cache = verification::cache_of(s.tree);
    s.ui->sync(cache);
    const verification::Pixels first = verification::render_frame(h, *s.ui, cache);
    // Four bytes a pixel with no padding between rows: 432 × 238 × 4 = 411264.
    EXPECT_EQ(first.size(), 432u * 238 * 4);
    EXPECT_EQ(verification::render_frame(h, *s.ui, cache), first);
    // The corner is the editor's background, opaque.
    EXPECT_EQ(first[3], 255);
}

TEST(Capture, ChosenCasesPassEveryCheck) {
    TempFolder dir;
    std::ostringstream out;
    // Three names are asked for but four files are expected: "amp-signal" also selects
    // "amp-signal-inverse", so a name need not be a case's whole name.
    ASSERT_EQ(verification::capture(dir / "shots", false, {"amp-signal", "pedals-tuner-idle", "amp-settings-update"}, 0.5f, out),
              std::nullopt);
    const fs::path shots = dir / "shots";
    std::vector<std::string> expected;
    for (const char* name : {"amp-signal", "amp-signal-inverse", "pedals-tuner-idle", "amp-settings-update"})
        expected.push_back(fmt::format("{}/{}@0.5x.png — placeholder artwork; CPU/GPU geometry agrees", shots.string(), name));
    EXPECT_EQ(lines_of(out.str()), expected);
    for (const char* file : {"amp-signal@0.5x.png", "pedals-tuner-idle@0.5x.png"}) EXPECT_TRUE(fs::is_regular_file(shots / file));
    EXPECT_TRUE(fs::is_regular_file(shots / "fixtures" / "Cabinet response.wav"));
}

TEST(Capture, RefusalsBeforeAnyDrawing) {
    TempFolder dir;
    struct Row {
        std::vector<std::string> names;
        float scale;
        std::string error;
        bool folder_made;
    };
    // The scale is checked before the folder is made, the names after it, hence folder_made. NaN
    // has its own row because it compares false with both limits, so a plain "below or above" test
    // would let it through.
    const Row rows[] = {
        {{}, 0.4f, "Capture scale must be between 0.5 and 8", false},
        {{}, 8.5f, "Capture scale must be between 0.5 and 8", false},
        {{}, std::numeric_limits<float>::quiet_NaN(), "Capture scale must be between 0.5 and 8", false},
        {{"x", "y"}, 1.0f, "No capture names match: x, y", true},
    };
    for (const Row& r : rows) {
        const fs::path target = dir / fmt::format("out{}", r.error.size() + r.names.size() * 100 + size_t(r.scale * 10));
        std::ostringstream out;
        EXPECT_EQ(verification::capture(target, false, r.names, r.scale, out), r.error);
        EXPECT_EQ(fs::exists(target), r.folder_made) << r.error;
        EXPECT_EQ(out.str(), "");
    }
}

TEST(Transition, EveryMoveEndsWhereAFreshWindowStarts) {
    auto opened = verification::headless_gpu(1.0f);
    ASSERT_TRUE(std::holds_alternative<verification::Headless>(opened)) << std::get<std::string>(opened);
    TempFolder dir;
    // The frame counts by that rule: 60 × 0.22 = 13.2 gives 14 steps and 16 frames, 60 × 0.28 =
    // 16.8 gives 17 and 19, 60 × 0.32 = 19.2 gives 20 and 22.
    struct Row {
        const char* name;
        size_t frames;
        const char* over;
    };
    // One slot takes 0.22 s, two about 0.28 s, five 0.32 s: ceil(60 d) steps plus the two ends.
    constexpr Row rows[] = {{"up", 16, "window 0 to 1 over 220 ms"}, {"down", 16, "window 1 to 0 over 220 ms"},
                            {"jump", 22, "window 0 to 5 over 320 ms"}, {"empty", 19, "window 0 to 2 over "},
                            {"bypass", 16, "window 0 to 1 over 220 ms"}};
    // The loop indexes both tables with one counter, so a move added to one alone must stop the
    // test here.
    ASSERT_EQ(std::size(verification::CAROUSEL_MOVES), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const verification::CarouselMove& move = verification::CAROUSEL_MOVES[i];
        ASSERT_STREQ(move.name, rows[i].name);
        std::ostringstream out;
        auto frames = verification::render_move(std::get<verification::Headless>(opened), move, dir.path(), out);
        ASSERT_TRUE(std::holds_alternative<size_t>(frames)) << std::get<std::string>(frames);
        EXPECT_EQ(std::get<size_t>(frames), rows[i].frames) << move.name;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. It lets the "empty" row leave out its duration.
        EXPECT_EQ(out.str().rfind(fmt::format("{}/{}-*.png — {} frames, {}", dir.path().string(), move.name, rows[i].frames,
                                              rows[i].over), 0), 0u) << out.str();
        EXPECT_TRUE(fs::is_regular_file(dir / fmt::format("{}-00.png", move.name)));
        // Frames are numbered from 00, so a move of 16 frames ends at 15 and a file numbered 16
        // would be one too many.
        EXPECT_TRUE(fs::is_regular_file(dir / fmt::format("{}-{:02}.png", move.name, rows[i].frames - 1)));
        EXPECT_FALSE(fs::exists(dir / fmt::format("{}-{:02}.png", move.name, rows[i].frames)));
        EXPECT_FALSE(fs::exists(dir / fmt::format("{}-expected.png", move.name)));
    }
}

}  // namespace

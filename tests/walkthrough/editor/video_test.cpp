// The walkthrough video for real: the headless editor drawn on a surfaceless GPU context,
// its frames piped to Debian's ffmpeg, and what the run leaves beside the video (manifest,
// starting preset, render description). One short run at a small size: llvmpipe is slow.
#include "walkthrough/editor/stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/render.hpp"
#include "dialogs/spawn.hpp"
#include "params.hpp"
#include "support/temp_folder.hpp"
#include "support/video_probe.hpp"
#include "walkthrough/editor/capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace walkthrough;

// One rendering thread keeps llvmpipe cheap on a shared machine.
class Video : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("LP_NUM_THREADS", "1", 1); }
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb pixel(const std::vector<uint8_t>& frame, FrameSize size, uint32_t x, uint32_t y) {
    const uint8_t* p = frame.data() + (size_t(y) * size.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// The dot is pale grey at rest and turns into the ripple's orange while the button is held;
// a ripple fades out half a second after its click.
TEST_F(Video, FramesShowThePointerAndTheRipple) {
    auto made = headless_editor(params::ProParams::create(), "init", 0.5f);
    ASSERT_TRUE(std::holds_alternative<Editor>(made)) << std::get<std::string>(made);
    Editor& editor = std::get<Editor>(made);
    ASSERT_EQ(editor.frame_size, (FrameSize{432, 238}));
    const Rgb rest{212, 219, 222}, held{245, 115, 51};
    struct Case {
        const char* what;
        Point pointer;
        bool pressed;
        double since_click;
        Rgb at_pointer;
        bool ripple;
    };
    const Case cases[] = {
        {"at rest", {100, 100}, false, 10, rest, false},
        {"held", {500, 300}, true, 0.2, held, true},
        {"the ripple is gone after half a second", {500, 300}, true, 0.5, held, false},
    };
    for (const auto& c : cases) {
        editor.pointer = c.pointer;
        editor.pressed = c.pressed;
        editor.ui_time = 20;
        editor.click_marks = {{{c.pointer.x, c.pointer.y}, 20 - c.since_click}};
        const auto frame = capture_frame(editor);
        ASSERT_EQ(frame.size(), editor.frame_size.bytes());
        const auto x = uint32_t(c.pointer.x / 2), y = uint32_t(c.pointer.y / 2);
        EXPECT_EQ(pixel(frame, editor.frame_size, x, y), c.at_pointer) << c.what;
        // Twelve logical pixels to the side: outside the dot, inside the ripple while it runs.
        editor.pointer.reset();
        const auto without = capture_frame(editor);
        const Rgb beside = pixel(without, editor.frame_size, x + 6, y);
        editor.click_marks.clear();
        const Rgb plain = pixel(capture_frame(editor), editor.frame_size, x + 6, y);
        EXPECT_EQ(beside != plain, c.ripple) << c.what << ": " << beside << " against " << plain;
    }
}

// A second of a timeline that clicks through two views: a video of that many frames at the
// editor's size, the three views' manifests, the starting preset saved under its name.
TEST_F(Video, ARunEncodesTheEditorWithFfmpeg) {
    if (!dialogs::find_program("ffmpeg") || !dialogs::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    test_support::TempFolder dir;
    std::vector<float> di(48000);
    for (size_t i = 0; i < di.size(); ++i) di[i] = float(0.2 * std::sin(2.0 * M_PI * 110.0 * double(i) / 48000));
    ASSERT_FALSE(render::write_mono(dir / "di.wav", 48000, di));
    test_support::write_text(dir / "t.json", R"({
        "duration": 1, "initial_name": "Start",
        "events": [
            {"time": 0.1, "kind": "pointer", "x": 400, "y": 300},
            {"time": 0.5, "kind": "tab", "tab": "pedals"},
            {"time": 0.6, "kind": "param", "id": 113, "value": 2, "end": 0.9, "end_value": 6},
            {"time": 0.8, "kind": "tab", "tab": "cab"}
        ]})");
    Options options;
    options.scale = 1;
    options.fps = 10;
    std::ostringstream out, err;
    const auto error = run({dir / "t.json", (dir / "di.wav").string(), dir / "out"}, options, out, err, &headless_stage);
    ASSERT_FALSE(error) << *error;
    EXPECT_NE(out.str().find(" — 48000 samples, 10 video frames, peak "), std::string::npos) << out.str();
    EXPECT_EQ(test_support::probe_video(dir / "out/ui.mp4"), "864,476,10\n");

    const std::string manifests = test_support::read_text(dir / "out/manifest.json");
    EXPECT_EQ(manifests.substr(0, 10), "{\n  \"amp\":");
    EXPECT_EQ(manifests.back(), '}');
    const auto parsed = nlohmann::ordered_json::parse(manifests);
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : parsed.items()) {
        keys.push_back(key);
        EXPECT_EQ(manifest["view"], key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"amp", "cab-model", "pedals"}));

    bool saved = false;
    for (const auto& entry : fs::directory_iterator(dir / "out/preset-library"))
        saved = saved || entry.path().stem() == "Start";
    EXPECT_TRUE(saved);
    const auto description = nlohmann::json::parse(test_support::read_text(dir / "out/render.json"));
    EXPECT_EQ(description["frames"], 10);
    EXPECT_EQ(description["final_params"]["113"], 6.0);
}

}  // namespace

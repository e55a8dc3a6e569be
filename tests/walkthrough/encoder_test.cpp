// The video encoder through a stand-in "ffmpeg" put first on the search path: a small shell
// script that records its arguments and open descriptors and drains (or refuses) its input.
// Frames come from a stand-in stage that paints them flat, so no editor or GPU is needed.
#include "walkthrough/encoder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <fmt/format.h>

#include "commands/render.hpp"
#include "dialogs/spawn.hpp"
#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"
#include "support/video_probe.hpp"
#include "walkthrough.hpp"

namespace {

namespace fs = std::filesystem;
using walkthrough::Encoder;
using walkthrough::FrameSize;

// All three record their arguments and descriptors first. QuitAtOnce never reads its input and
// leaves no byte count, so bytes() has nothing to read after it.
enum class Behaviour { Drain, DrainThenFail, QuitAtOnce };

// Sets PATH for one test and puts the old value back.
class SearchPath {
public:
    // Instances may nest as long as they are destroyed in reverse order, since each one restores
    // the value it found.
    explicit SearchPath(const std::string& value) {
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // not survive the change.
        if (const char* old = std::getenv("PATH")) old_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~SearchPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// The members depend on their order: path is destroyed before dir, so PATH no longer points at the
// script's folder when that folder object goes.
struct StandIn {
    test_support::TempFolder dir;
    // Optional because PATH may change only after the script exists, which happens in the
    // constructor body.
    std::optional<SearchPath> path;

    explicit StandIn(Behaviour behaviour) {
        fs::create_directories(dir / "bin");
        const char* tail = behaviour == Behaviour::QuitAtOnce ? "exit 0\n"
                           : behaviour == Behaviour::Drain    ? "wc -c > \"$REC/bytes\"\nexit 0\n"
                                                              : "wc -c > \"$REC/bytes\"\nexit 1\n";
        // Each argument goes on its own line, which is what args() splits on. $$ is the shell's
        // own process id, so ls lists the descriptors the shell was started with and not those of
        // ls.
        test_support::write_text(dir / "bin/ffmpeg", fmt::format("#!/bin/sh\nREC='{}'\n"
                                                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$REC/args\"\n"
                                                                 "ls -l /proc/$$/fd > \"$REC/fds\"\n{}",
                                                                 dir.path().string(), tail));
        // Without the execute permission the search along PATH would not run the script.
        fs::permissions(dir / "bin/ffmpeg", fs::perms::owner_all);
        // The old search path stays behind the new folder because the script itself needs ls and
        // wc.
        path.emplace((dir / "bin").string() + ":" + std::getenv("PATH"));
    }
    std::vector<std::string> args() const { return test_support::lines_of(test_support::read_text(dir / "args")); }
    uint64_t bytes() const { return std::stoull(test_support::read_text(dir / "bytes")); }
};

// The shade fills all four bytes of a pixel, alpha included.
std::vector<uint8_t> frame(FrameSize size, uint8_t shade) { return std::vector<uint8_t>(size.bytes(), shade); }

// Whether ffmpeg was told to write the temporary beside `video` rather than the video itself.
bool is_temporary_of(const fs::path& written, const fs::path& video) {
    // For ui.mp4 this accepts names such as .ui.mp4.123.saving in the same folder; the middle part
    // is free.
    const std::string name = written.filename().string();
    return written.parent_path() == video.parent_path() && name.starts_with("." + video.filename().string() + ".") &&
           name.ends_with(".saving");
}

TEST(Encoder, StartsWithTheArgumentListAndReceivesWholeFrames) {
    // This must come before Encoder::start, which finds the program through PATH.
    StandIn stand_in(Behaviour::Drain);
    // A descriptor opened without close-on-exec, as code elsewhere might: it must not reach ffmpeg.
    const int marker = ::open((stand_in.dir / "marker").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(marker, 0);
    // Scale 2 doubles the 864x476 picture of scale 1.
    const FrameSize size = walkthrough::frame_size(2.0f);
    EXPECT_EQ(size, (FrameSize{1728, 952}));
    fs::create_directories(stand_in.dir / "out");
    // The marker is still open while start() launches the child, so a leak would show in the
    // recorded descriptors. It is closed only afterwards.
    auto started = Encoder::start(size, 60, stand_in.dir / "out/ui.mp4");
    ::close(marker);
    // start() yields either an encoder or a message. The streamed part is evaluated only on
    // failure, when the variant does hold the string.
    ASSERT_TRUE(std::holds_alternative<Encoder>(started)) << std::get<std::string>(started);
    auto& encoder = std::get<Encoder>(started);
    // write() returns an optional error, so an empty result is success.
    for (uint8_t shade : {0, 128, 255}) EXPECT_FALSE(encoder.write(frame(size, shade)));
    // finish() alone does not publish the video: the final name appears only with commit(), and
    // the folder listing further down shows that the temporary is gone by then.
    EXPECT_FALSE(encoder.finish());
    EXPECT_FALSE(fs::exists(stand_in.dir / "out/ui.mp4"));
    EXPECT_FALSE(encoder.commit());
    EXPECT_TRUE(fs::exists(stand_in.dir / "out/ui.mp4"));

    // ffmpeg applies options to the next file named, so the first -f describes the raw input and
    // the second the output. The output format must be spelled out because a name ending in
    // .saving tells ffmpeg nothing.
    const std::vector<std::string> expected = {
        "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pixel_format", "rgba", "-video_size",
        "1728x952", "-framerate", "60", "-i", "pipe:0", "-an", "-c:v", "libx264", "-preset", "fast", "-crf", "16",
        "-pix_fmt", "yuv420p", "-f", "mp4"};
    auto args = stand_in.args();
    // Fatal on a mismatch, so that back() and pop_back() below never meet an empty list.
    ASSERT_EQ(args.size(), expected.size() + 1);
    EXPECT_TRUE(is_temporary_of(args.back(), stand_in.dir / "out/ui.mp4")) << args.back();
    // The temporary's name varies, so it is checked by pattern and then taken off before the exact
    // comparison.
    args.pop_back();
    EXPECT_EQ(args, expected);
    EXPECT_EQ(test_support::names_in(stand_in.dir / "out"), std::vector<std::string>{"ui.mp4"});
    // Three frames of 1728 x 952 pixels at 4 bytes each, 19740672 bytes in all.
    EXPECT_EQ(stand_in.bytes(), 3ull * 1728 * 952 * 4);
    // ls -l prints each descriptor as a link to its target, so an inherited marker would show up
    // by its file name and standard input as a pipe.
    const std::string fds = test_support::read_text(stand_in.dir / "fds");
    EXPECT_EQ(fds.find("marker"), std::string::npos) << fds;
    EXPECT_NE(fds.find(" 0 -> pipe:"), std::string::npos) << fds;
}

// Paths that begin with "-" reach ffmpeg as paths: absolute from start(), "./" otherwise.
TEST(Encoder, OutputFolderNamedLikeAnOptionStaysAPath) {
    StandIn stand_in(Behaviour::Drain);
    // The current folder belongs to the whole process. It is put back before the ASSERT, which
    // would otherwise leave the test early with the change in place.
    const fs::path previous = fs::current_path();
    fs::current_path(stand_in.dir.path());
    fs::create_directories("-x");
    auto started = Encoder::start({2, 2}, 1, "-x/ui.mp4");
    fs::current_path(previous);
    ASSERT_TRUE(std::holds_alternative<Encoder>(started));
    EXPECT_FALSE(std::get<Encoder>(started).finish());
    // The check compares parent folders with an absolute path, so it also shows that start()
    // resolved the relative name while the folder was still current.
    EXPECT_TRUE(is_temporary_of(stand_in.args().back(), stand_in.dir / "-x/ui.mp4")) << stand_in.args().back();
    // Called directly, the argument builder keeps the path relative and adds "./", as ffmpeg would
    // read a leading dash as an option.
    EXPECT_EQ(walkthrough::encoder_arguments({2, 2}, 1, "-x/ui.mp4").back(), "./-x/ui.mp4");
}

TEST(Encoder, FailuresOfTheProgramAreReported) {
    {
        SearchPath empty("");
        auto started = Encoder::start({2, 2}, 1, "/tmp/ui.mp4");
        // The missing program is reported by start() itself, so no encoder exists to write to.
        ASSERT_TRUE(std::holds_alternative<std::string>(started));
        EXPECT_EQ(std::get<std::string>(started),
                  "The program ffmpeg could not be started because it is not installed. Install ffmpeg and try again.");
    }
    {
        StandIn stand_in(Behaviour::DrainThenFail);
        auto encoder = std::get<Encoder>(Encoder::start({4, 4}, 1, stand_in.dir / "ui.mp4"));
        // The input is drained, so the write succeeds; only the exit status 1, collected by
        // finish(), reveals the failure. The message names the final video, not the temporary.
        EXPECT_FALSE(encoder.write(frame({4, 4}, 1)));
        EXPECT_EQ(encoder.finish().value_or(""), "ffmpeg failed writing ui.mp4");
    }
    {
        // Larger than a pipe holds: the write meets the closed pipe, fails, and the process lives on.
        StandIn stand_in(Behaviour::QuitAtOnce);
        // One frame is 6580224 bytes against the usual 64 KiB of a Linux pipe, so the write cannot
        // complete into the buffer even if the child has yet to exit.
        auto encoder = std::get<Encoder>(Encoder::start({1728, 952}, 1, stand_in.dir / "ui.mp4"));
        EXPECT_EQ(encoder.write(frame({1728, 952}, 1)).value_or(""), "Broken pipe");
    }
}

// FlatStage keeps a reference to this and adds to times, so it must outlive the stage.
struct VideoRun {
    std::optional<std::string> error;
    std::string out;
    std::vector<double> times;
};

// A stage without an editor: every event passes, each frame is the same flat picture, and
// the time of each capture is kept.
class FlatStage final : public walkthrough::Stage {
public:
    // wrong_by is added to the correct byte count; -4 leaves the buffer one RGBA pixel short while
    // size() still reports the full frame.
    FlatStage(FrameSize size, int64_t wrong_by, VideoRun& run) : size_(size), pixels_(size.bytes() + wrong_by, 200), run_(run) {}
    FrameSize size() const override { return size_; }
    std::optional<std::string> prepare(const walkthrough::Timeline&, const fs::path&) override { return std::nullopt; }
    std::string manifest() const override { return "{}"; }
    // Only stored here; capture() records it, so times shows which time was set last before each
    // frame.
    void set_time(double t) override { now_ = t; }
    std::optional<std::string> hover(const walkthrough::Cue&) override { return std::nullopt; }
    std::optional<std::string> perform(const walkthrough::Cue&, std::optional<walkthrough::PointerPath>&) override {
        return std::nullopt;
    }
    std::optional<walkthrough::PointerPath> plan_approach(const walkthrough::Cue&, double, double) override {
        return std::nullopt;
    }
    std::optional<walkthrough::DragGesture> drag_gesture(uint32_t) override { return std::nullopt; }
    bool pressed() const override { return false; }
    void move_pointer(walkthrough::Point) override {}
    // The span points into pixels_, so it is valid only while the stage lives.
    std::span<const uint8_t> capture() override {
        run_.times.push_back(now_);
        return pixels_;
    }

private:
    FrameSize size_;
    std::vector<uint8_t> pixels_;
    VideoRun& run_;
    double now_ = 0;
};

// Runs a whole walkthrough with FlatStage in place of the real stage. The caller decides which
// ffmpeg is found by creating a StandIn first or not.
VideoRun run_video(const test_support::TempFolder& dir, walkthrough::Options options, int64_t wrong_by = 0,
                   const char* timeline = R"({"duration": 0.45, "events": []})") {
    std::vector<float> di(48000);
    // One second of a 220 Hz tone, enough to cover each timeline used here. It must be audible
    // because a silent segment is an error.
    for (size_t i = 0; i < di.size(); ++i) di[i] = float(0.2 * std::sin(2.0 * M_PI * 220.0 * double(i) / 48000));
    EXPECT_FALSE(render::write_mono(dir / "di.wav", 48000, di));
    test_support::write_text(dir / "t.json", timeline);
    VideoRun result;
    // The lambda captures by reference, so wrong_by and result must stay alive for the length of
    // run(). The stage writes its capture times into the same result that is returned.
    const walkthrough::StageBuilder flat = [&](std::shared_ptr<params::ProParams>, const std::string&, float scale)
        -> std::variant<std::unique_ptr<walkthrough::Stage>, std::string> {
        return std::make_unique<FlatStage>(walkthrough::frame_size(scale), wrong_by, result);
    };
    std::ostringstream out, err;
    result.error = walkthrough::run({dir / "t.json", (dir / "di.wav").string(), dir / "out"}, options, out, err, flat);
    result.out = out.str();
    return result;
}

// Frames before the segment start are counted but not captured; each captured frame shows
// the time of its own sample.
TEST(WalkthroughVideo, PipesOneFramePerVideoFrameOfTheSegment) {
    StandIn stand_in(Behaviour::Drain);
    walkthrough::Options options;
    // The start must lie on a frame boundary: 0.1 s at 10 frames per second is frame 1. The
    // segment runs to 0.45 s, so frames 1 to 4 are captured.
    options.start = 0.1;
    options.fps = 10;
    options.scale = 0.5f;
    const auto result = run_video(stand_in.dir, options);
    ASSERT_FALSE(result.error) << *result.error;
    // The comparison is exact. A time found by division passes (3 / 10.0 is 0.3), while adding 0.1
    // three times gives 0.30000000000000004 and would fail.
    EXPECT_EQ(result.times, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(stand_in.bytes(), 4ull * 432 * 238 * 4);
    const auto args = stand_in.args();
    // Positions 9 and 11 are the values after -video_size and -framerate in the argument list of
    // the first test.
    EXPECT_EQ(args[9], "432x238");
    EXPECT_EQ(args[11], "10");
    // 0.35 s at 48000 samples per second is 16800 samples.
    EXPECT_TRUE(result.out.find(" — 16800 samples, 4 video frames, peak ") != std::string::npos) << result.out;
    EXPECT_NE(test_support::read_text(stand_in.dir / "out/render.json").find("\"frames\": 4,"), std::string::npos);
}

TEST(WalkthroughVideo, AFrameOfTheWrongSizeEndsTheRun) {
    StandIn stand_in(Behaviour::Drain);
    walkthrough::Options options;
    options.scale = 0.5f;
    // The start is 0, so the very first frame is the short one: 432 x 238 x 4 is 411264, less 4.
    const auto result = run_video(stand_in.dir, options, -4);
    EXPECT_EQ(result.error.value_or(""), "Frame 0 holds 411260 bytes; a 432x238 frame holds 411264");
}

TEST(WalkthroughVideo, AnEncoderThatDiesEndsTheRunWithItsError) {
    struct Case {
        Behaviour behaviour;
        const char* error;
    };
    // The first case fails while a frame is being written, the second only when the program's exit
    // status is collected. Both must reach the caller through the run's error.
    for (const Case c : {Case{Behaviour::QuitAtOnce, "Broken pipe"}, Case{Behaviour::DrainThenFail, "ffmpeg failed writing ui.mp4"}}) {
        StandIn stand_in(c.behaviour);
        const auto result = run_video(stand_in.dir, walkthrough::Options{});
        EXPECT_EQ(result.error.value_or(""), c.error);
        // A failed encoder must leave no render.json that would describe a finished render.
        EXPECT_FALSE(fs::exists(stand_in.dir / "out/render.json"));
    }
}

// The real encoder: one second at scale 1 and 60 frames per second becomes a video whose
// size and frame count the prober reads back.
TEST(WalkthroughVideo, DebiansEncoderWritesTheFramesItIsGiven) {
    // No StandIn is made here, so the search finds the installed programs.
    if (!dialogs::find_program("ffmpeg") || !dialogs::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    test_support::TempFolder dir;
    walkthrough::Options options;
    options.scale = 1.0f;
    // The timeline is exactly as long as the 48000 sample DI, and one second at 60 frames per
    // second gives the 60 frames expected below.
    const auto result = run_video(dir, options, 0, R"({"duration": 1, "events": []})");
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(test_support::probe_video(dir / "out/ui.mp4"), "864,476,60\n");
}

}  // namespace

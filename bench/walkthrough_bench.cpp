// An audio-only walkthrough of the single-coil audition recording (19 s) against the plain
// render of the same recording through the same preset, in the same run. The walkthrough's
// extra work is its chunking (cuts at video frames, 60 Hz ticks while a ramp runs, events),
// the ramps themselves and render.json; the ratio of the two times shows its cost.
//
// One video frame at the default scale 2 (1728 x 952): the pointer driven one step, the
// editor drawn on llvmpipe and read back with the pointer painted over it, against a clear
// and read-back of a frame of the same size in the same run. "s/video-minute" is the time
// the frame would take for each minute of a 60 fps video.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/render.hpp"
#include "params.hpp"
#include "walkthrough.hpp"
#include "walkthrough/editor/capture.hpp"

namespace {

namespace fs = std::filesystem;

const std::string RECORDING =
    std::string(QUORVA_BENCH_SOURCE_DIR) + "/verification/audition/single-coil-plucks-strum-chord.wav";
constexpr const char* PRESET = "factory:SC/crispy.norvepreset";

constexpr const char* STILL = R"({"duration": 19, "initial_preset": "factory:SC/crispy.norvepreset", "events": []})";
// Ramps on three parameters for most of the recording, so the 60 Hz cuts are in force. (A
// ramp of a cabinet parameter costs more: the engine rebuilds the cabinet response on each tick.)
constexpr const char* TIMELINE = R"({"duration": 19, "initial_preset": "factory:SC/crispy.norvepreset",
  "events": [
    {"time": 0.5, "kind": "param", "id": 100, "value": 3, "end": 6, "end_value": 8},
    {"time": 1, "kind": "param", "id": 113, "value": 1, "end": 18, "end_value": 6},
    {"time": 6, "kind": "param", "id": 100, "value": 8, "end": 12, "end_value": 2},
    {"time": 12, "kind": "param", "id": 9, "value": 4, "end": 18.5, "end_value": 8},
    {"time": 15, "kind": "param", "id": 112, "value": 2}
  ]})";

struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("quorva-walkthrough-bench-" + std::to_string(getpid()));
    fs::path timeline = folder / "timeline.json";
    fs::path still = folder / "still.json";

    Fixture() {
        fs::create_directories(folder);
        std::ofstream(timeline) << TIMELINE;
        std::ofstream(still) << STILL;
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_RenderCommand(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto frames = render::render_file(PRESET, RECORDING, (f.folder / "render.wav").string(), {});
        if (std::holds_alternative<std::string>(frames)) state.SkipWithError(std::get<std::string>(frames).c_str());
    }
}

void walkthrough_bench(benchmark::State& state, const fs::path& timeline) {
    walkthrough::Options options;
    options.audio_only = true;
    for (auto _ : state) {
        std::ostringstream out, err;
        if (auto error = walkthrough::run({timeline, RECORDING, fixture().folder / "walk"}, options, out, err))
            state.SkipWithError(error->c_str());
    }
}

// No events: the cost of the walkthrough's clock and files alone.
void BM_WalkthroughAudioOnlyStill(benchmark::State& state) { walkthrough_bench(state, fixture().still); }
// Ramps for most of the recording: every change the engine must follow adds its own work.
void BM_WalkthroughAudioOnlyRamps(benchmark::State& state) { walkthrough_bench(state, fixture().timeline); }

// The seconds a frame's time adds to each minute of a 60 fps video.
benchmark::Counter per_video_minute() {
    return benchmark::Counter(1.0 / 3600.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

walkthrough::Editor* video_editor() {
    static auto made = [] {
        ::setenv("LP_NUM_THREADS", "1", 1);
        return walkthrough::headless_editor(params::ProParams::create(), "init", 2.0f);
    }();
    return std::get_if<walkthrough::Editor>(&made);
}

void BM_VideoFrame(benchmark::State& state) {
    walkthrough::Editor* editor = video_editor();
    if (!editor) return state.SkipWithError("no headless editor");
    const walkthrough::PointerPath path{{100, 400}, {700, 80}, 0, 1};
    double t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0 / 60;
        editor->ui_time = t;
        walkthrough::move_pointer(*editor, path.position(t));
        benchmark::DoNotOptimize(walkthrough::capture_frame(*editor));
    }
    state.counters["s/video-minute"] = per_video_minute();
}

void BM_ClearAndReadBack(benchmark::State& state) {
    walkthrough::Editor* editor = video_editor();
    if (!editor) return state.SkipWithError("no headless editor");
    verification::Headless& gpu = *editor->gpu;
    for (auto _ : state) {
        gpu.context->make_current();
        gpu.renderer->begin({gpu.width, gpu.height, gpu.scale});
        gpu.renderer->render(*gpu.frame, verification::BACKGROUND);
        benchmark::DoNotOptimize(gpu.frame->read_rgba());
    }
    state.counters["s/video-minute"] = per_video_minute();
}

BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WalkthroughAudioOnlyStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WalkthroughAudioOnlyRamps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClearAndReadBack)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

// One full editor frame as the image tools draw it (compose, lay out, draw, read back) at
// scales 1 and 2, against clearing a frame of the same size and reading it back, in the
// same run: the ratio is what drawing the editor costs over moving its pixels. llvmpipe on
// one thread, the signal case (scope and meters lit). Wall time: llvmpipe rasterises on a
// thread of its own, so the calling thread's CPU time says little.
#include "verification/cases.hpp"
#include "verification/headless.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct Bench {
    std::optional<verification::Headless> headless;
    verification::State state = verification::signal_case(false);
    ui::Cache cache = verification::cache_of(state.tree);

    bool open(benchmark::State& s, float scale) {
        ::setenv("LP_NUM_THREADS", "1", 1);
        auto opened = verification::headless_gpu(scale);
        if (auto* error = std::get_if<std::string>(&opened)) {
            s.SkipWithError(error->c_str());
            return false;
        }
        headless.emplace(std::move(std::get<verification::Headless>(opened)));
        state.ui->sync(cache);
        return true;
    }
};

void RenderFrame(benchmark::State& s) {
    Bench b;
    if (!b.open(s, static_cast<float>(s.range(0)))) return;
    // The first frame fills the glyph atlas and the path images; the tools draw many.
    verification::render_frame(*b.headless, *b.state.ui, b.cache);
    for (auto _ : s) benchmark::DoNotOptimize(verification::render_frame(*b.headless, *b.state.ui, b.cache));
}
BENCHMARK(RenderFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: an empty recording cleared to the background and read back.
void ClearAndReadBack(benchmark::State& s) {
    Bench b;
    if (!b.open(s, static_cast<float>(s.range(0)))) return;
    verification::Headless& h = *b.headless;
    for (auto _ : s) {
        h.renderer->begin({h.width, h.height, h.scale});
        h.renderer->render(*h.frame, verification::BACKGROUND);
        benchmark::DoNotOptimize(h.frame->read_rgba());
    }
}
BENCHMARK(ClearAndReadBack)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

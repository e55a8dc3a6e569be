// Cost of the whole engine per second of 48 kHz stereo audio in 128-frame host blocks,
// against a plain copy of the same samples as the baseline of this run. The counter
// "audio_seconds" is seconds of audio rendered per second: the real-time factor on one core.
//   Initial: the parameters' defaults (2x oversampling, identical paths, model cabinet).
//   Heavy:   4x, all eight slots with a pedal, reverb, different left and right cabinets and
//            a stereo Spread, so both paths run the whole chain.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine.hpp"

namespace {

constexpr size_t HOST_RATE = 48000, BLOCK = 128, BLOCKS = HOST_RATE / BLOCK;
namespace ids = params::ids;

std::vector<float> guitar_like() { return bench_signals::guitar_like(BLOCKS * BLOCK, HOST_RATE); }

void heavy(params::ProParams& p) {
    p.set_plain(ids::OVERSAMPLING, 3);
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint32_t effect = 1 + slot % 6;
        const uint32_t base = ids::pedal_base(slot);
        p.set_plain(base + ids::EFFECT, effect);
        p.set_plain(base + ids::MODEL_STRIDE * effect + ids::ENABLED, 1.0);
    }
    p.set_plain(ids::AMP + ids::REVERB_MIX, 5.0);
    p.set_plain(ids::CAB_RIGHT + ids::SPEAKER, 2);
    p.set_plain(ids::CAB_RIGHT + ids::MICROPHONE, 2);
    p.set_plain(ids::CAB_RIGHT + ids::POSITION, 1.5);
    p.set_plain(ids::AMP + ids::PREAMP_DRIVE + ids::SPREAD_OFFSET, 0.2);
    p.set_plain(ids::RESONANCE_SPREAD, 0.1);
}

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<float> in = guitar_like();
    std::vector<float> left(in.size()), right(in.size());
    for (auto _ : state) {
        for (size_t b = 0; b < BLOCKS; ++b)
            for (size_t i = 0; i < BLOCK; ++i) {
                left[b * BLOCK + i] = in[b * BLOCK + i];
                right[b * BLOCK + i] = in[b * BLOCK + i];
            }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The engine sets flush-to-zero and denormals-are-zero around every chunk itself.
void BM_Engine(benchmark::State& state) {
    auto tree = params::ProParams::create();
    if (state.range(0) == 1) heavy(*tree);
    engine::Engine engine;
    engine.reset(*tree, BLOCK, true, HOST_RATE);
    const std::vector<float> in = guitar_like();
    std::vector<float> left(in.size()), right(in.size());
    const auto second = [&] {
        for (size_t b = 0; b < BLOCKS; ++b) {
            const float* ins[] = {in.data() + b * BLOCK};
            float* outs[] = {left.data() + b * BLOCK, right.data() + b * BLOCK};
            norve_core::AudioBuffers buffers{ins, outs, 0, BLOCK};
            engine.process(*tree, buffers, *tree->telemetry, false);
        }
    };
    // Until both paths play the responses asked for by the settings.
    for (int i = 0; i < 200; ++i) {
        second();
        if (engine.cabinet(0).applied == engine.cabinet(0).generation &&
            engine.cabinet(1).applied == engine.cabinet(1).generation)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto _ : state) {
        second();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 1 ? "heavy" : "initial");
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

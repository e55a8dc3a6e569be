// The functions compiled for several vector widths that no other benchmark times on their own:
// the sliding dot products of the oversampler and of the convolver's head, and building the
// built-in cabinet response (the speaker filter's convolution, then the resampling). The
// widest clone the processor runs is picked when the program loads, so each figure is for that
// clone; builds capped with QUORVA_WIDEST_VECTORS time the narrower ones on the same machine
// (scripts/vector-levels.sh builds all three and tables these figures with those of the
// convolver, amplifier and pedal benchmarks). Compare every figure with BM_CopyBaseline of the
// same run, a plain copy of the same number of samples.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <algorithm>
#include <vector>

#include "dsp/irs.hpp"
#include "dsp/sliding_dot.hpp"

namespace {

constexpr float RATE = 48000.0f;
constexpr size_t SECOND = 48000;
constexpr size_t BLOCK = 128;

const std::vector<float>& guitar() {
    static const std::vector<float> x = bench_signals::guitar_like(SECOND, RATE);
    return x;
}

// One second of audio copied in blocks: the yardstick of the run.
void BM_CopyBaseline(benchmark::State& state) {
    const auto& in = guitar();
    std::vector<float> out(SECOND);
    for (auto _ : state) {
        for (size_t at = 0; at < SECOND; at += BLOCK) std::copy_n(in.begin() + at, BLOCK, out.begin() + at);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SECOND);
}

// A second of outputs in calls of `n` over `taps` taps: 32 taps over 128 is the oversampler's
// half-band stage, 64 over 64 the convolver's head; 37 leaves a tail past the 32-wide blocks.
void BM_SlidingDot(benchmark::State& state) {
    const size_t taps = size_t(state.range(0)), n = size_t(state.range(1));
    const auto& in = guitar();
    std::vector<float> h(taps), out(n);
    for (size_t t = 0; t < taps; ++t) h[t] = in[1000 + 7 * t];
    for (auto _ : state) {
        for (size_t at = 0; at + n + taps <= SECOND; at += n) {
            dsp::sliding_dot(h.data(), taps, in.data() + at, out.data(), n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t((SECOND - taps) / n * n));
}

// Building the built-in cabinet response at a host rate: the speaker filter's convolution
// with the microphone mix, then the resampling from the bank's rate (lowered to 48 kHz, and
// raised from there for 96 and 192 kHz).
void BM_ModelResponse(benchmark::State& state) {
    const float host = float(state.range(0));
    for (auto _ : state) {
        auto taps = dsp::irs::model_response(1, 2, 1, 1.5f, 0.5f, 0.25f, host);
        benchmark::DoNotOptimize(taps.data());
    }
}

}  // namespace

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlidingDot)->Args({32, 128})->Args({64, 64})->Args({64, 37})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelResponse)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The reverb per second of 48 kHz audio in 128-frame blocks at each vector level, each
// level's kernels called on purpose (a processor with AVX-512 measures the AVX2 and plain
// x86-64 paths too; a level the processor lacks is skipped), against a plain copy of the
// same samples as the baseline of this run. "audio_seconds" is seconds of audio per second
// of CPU: the real-time factor on one core.
//   Shared: both paths carry the same signal (the initial settings): one network, two
//           output chains.
//   Apart:  two reverbs on different signals, each with its own network and output chain.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <vector>

#include "dsp/reverb.hpp"
#include "dsp/wider_vectors.hpp"

namespace {

constexpr size_t RATE = 48000, BLOCK = 128, BLOCKS = RATE / BLOCK;
constexpr const char* LEVEL_NAMES[] = {"plain", "avx2", "avx512"};

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<float> in = bench_signals::guitar_like(BLOCKS * BLOCK, RATE);
    std::vector<float> left(in.size()), right(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) left[i] = in[i], right[i] = in[i];
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reverb(benchmark::State& state) {
    const auto level = dsp::VectorLevel(state.range(0));
    const bool shared = state.range(1) == 0;
    state.SetLabel(std::string(LEVEL_NAMES[state.range(0)]) + (shared ? " shared" : " apart"));
    if (level > dsp::widest_vector_level()) {
        state.SkipWithError("the processor lacks this vector level");
        return;
    }
    dsp::reverb::Reverb left(0, float(RATE)), right(1, float(RATE));
    for (dsp::reverb::Reverb* r : {&left, &right}) {
        r->use_vectors(level);
        r->configure({5.0f, 5.0f});
    }
    const std::vector<float> in = bench_signals::guitar_like(BLOCKS * BLOCK, RATE);
    std::vector<float> l(in.size()), r(in.size());
    for (auto _ : state) {
        l = in;
        r = in;
        if (!shared)
            for (float& x : r) x *= 0.5f;
        for (size_t b = 0; b < BLOCKS; ++b) {
            float* pl = l.data() + b * BLOCK;
            float* pr = r.data() + b * BLOCK;
            if (shared) {
                left.process_shared(pl, right, pr, BLOCK);
            } else {
                left.process(pl, BLOCK);
                right.process(pr, BLOCK);
            }
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reverb)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of the engine's per-sample parts outside the amplifier's stages, the reverb and the
// convolver, per second of 48 kHz audio: the tone stack (at 2x, the default oversampling),
// the cabinet shape and the metering. Each runs in blocks (Arg 1) against the same part
// stepped one sample at a time (Arg 0), the form the block code must match to the bit, as
// the baseline of this run. Flush-to-zero on as on the audio thread.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <algorithm>
#include <vector>

#include "dsp/cabinet.hpp"
#include "dsp/flush_denormals.hpp"
#include "dsp/tonestack.hpp"
#include "engine/metering.hpp"
#include "telemetry.hpp"

namespace {

constexpr size_t HOST_RATE = 48000, BLOCK = 256;

void rate_counter(benchmark::State& state) {
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs `block` over the signal in pieces of BLOCK, or `sample` per sample for Arg 0.
// The input is copied in afresh each round (the same copy in both forms).
template <typename Block, typename Sample>
void run(benchmark::State& state, const std::vector<float>& in, Block block, Sample sample) {
    const dsp::FlushDenormals flush;
    const bool blocks = state.range(0) != 0;
    std::vector<float> io(in.size());
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), io.begin());
        if (blocks) {
            for (size_t at = 0; at < io.size(); at += BLOCK) block(io.data() + at, std::min(BLOCK, io.size() - at));
        } else {
            for (float& x : io) x = sample(x);
        }
        benchmark::DoNotOptimize(io.data());
        benchmark::ClobberMemory();
    }
    rate_counter(state);
}

void BM_ToneStack(benchmark::State& state) {
    constexpr size_t RATE = 2 * HOST_RATE;
    const std::vector<float> in = bench_signals::guitar_like(RATE, RATE);
    dsp::tonestack::ToneStack stack(float(RATE), {0.2f, -0.1f, 0.3f, 0.1f, 0.7f});
    run(state, in, [&](float* x, size_t n) { stack.process(std::span(x, n)); }, [&](float x) { return stack.step(x); });
}

void BM_CabinetShape(benchmark::State& state) {
    const std::vector<float> in = bench_signals::guitar_like(HOST_RATE, HOST_RATE);
    dsp::cabinet::CabinetShape shape{float(HOST_RATE)};
    run(state, in, [&](float* x, size_t n) { shape.process(x, x, n); }, [&](float x) { return shape.step(x); });
}

void BM_Metering(benchmark::State& state) {
    const std::vector<float> in = bench_signals::guitar_like(HOST_RATE, HOST_RATE);
    std::vector<float> out = in;
    for (float& x : out) x *= -0.5f;
    engine::Metering m;
    telemetry::Telemetry t;
    const bool blocks = state.range(0) != 0;
    for (auto _ : state) {
        for (size_t at = 0; at < in.size(); at += BLOCK) {
            const size_t n = std::min(BLOCK, in.size() - at);
            m.open(t);
            if (blocks) {
                const float* x = in.data() + at;
                m.measure({x, x, x, out.data() + at, out.data() + at}, n, HOST_RATE, t);
            } else {
                for (size_t i = at; i < at + n; ++i) m.frame(in[i], in[i], in[i], out[i], out[i], HOST_RATE, t);
            }
            m.close(HOST_RATE, t);
        }
        benchmark::ClobberMemory();
    }
    rate_counter(state);
}

}  // namespace

BENCHMARK(BM_ToneStack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CabinetShape)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Metering)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

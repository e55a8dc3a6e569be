// Cost of the amplifier per second of 48 kHz audio at 1x, 2x and 4x oversampling, against a
// plain copy of the same samples as the baseline of this run. Blocks of 128 samples, default
// knobs, flush-to-zero on as on the audio thread. Its two heaviest parts also run alone, at
// 2x (blocks of 256 samples at 96 kHz): the triode chain with one to five stages and the
// power stage; run from builds capped at each vector level, they time each level's clones.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/amp.hpp"
#include "dsp/flush_denormals.hpp"
#include "dsp/oversample.hpp"
#include "dsp/stage.hpp"
#include "dsp/triode_chain.hpp"

namespace {

constexpr size_t HOST_RATE = 48000, BLOCK = 128, BLOCKS = HOST_RATE / BLOCK;

std::vector<float> guitar_like() { return bench_signals::guitar_like(BLOCKS * BLOCK, HOST_RATE); }

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<float> in = guitar_like();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t b = 0; b < BLOCKS; ++b)
            for (size_t i = 0; i < BLOCK; ++i) out[b * BLOCK + i] = in[b * BLOCK + i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Amp(benchmark::State& state) {
    const dsp::FlushDenormals flush;
    const size_t stages = size_t(state.range(0));
    const size_t factor = size_t(1) << stages;
    dsp::amp::Amp amp =
        dsp::amp::Amp::with_calibration(dsp::calibration_data::CALIBRATED, float(HOST_RATE * factor));
    amp.configure(dsp::mapping::AmpVoicing::from_knobs(dsp::mapping::AmpKnobs{}));
    amp.reset();
    dsp::oversample::Oversampler os(stages, BLOCK);
    const std::vector<float> in = guitar_like();
    std::vector<float> out(in.size()), wide(BLOCK * factor);
    for (auto _ : state) {
        for (size_t b = 0; b < BLOCKS; ++b) {
            std::span<const float> src(in.data() + b * BLOCK, BLOCK);
            std::span<float> dst(out.data() + b * BLOCK, BLOCK);
            if (stages == 0) {
                std::copy(src.begin(), src.end(), dst.begin());
                amp.process(dst);
            } else {
                os.up(src, wide);
                amp.process(wide);
                os.down(wide, dst);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr size_t WIDE_BLOCK = 2 * BLOCK;

void BM_TriodeChain(benchmark::State& state) {
    const dsp::FlushDenormals flush;
    const size_t count = size_t(state.range(0));
    dsp::mapping::AmpKnobs knobs;
    knobs.drive = 9.0f;
    knobs.stage = 5.0f;
    const auto voicing = dsp::mapping::AmpVoicing::from_knobs(knobs);
    std::vector<dsp::stage::Triode> stages;
    for (uint32_t k = 0; k < count; ++k) stages.emplace_back(k, float(2 * HOST_RATE), voicing.triodes[k]);
    std::vector<dsp::stage::Triode*> chain;
    for (auto& s : stages) {
        s.reset();
        chain.push_back(&s);
    }
    std::vector<float> in = bench_signals::guitar_like(BLOCKS * WIDE_BLOCK, 2.0 * HOST_RATE);
    for (float& x : in) x *= voicing.input_gain;
    std::vector<float> out(in.size());
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), out.begin());
        for (size_t b = 0; b < BLOCKS; ++b)
            dsp::triode_chain::process(chain, std::span(out.data() + b * WIDE_BLOCK, WIDE_BLOCK));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PowerStage(benchmark::State& state) {
    const dsp::FlushDenormals flush;
    const auto voicing = dsp::mapping::AmpVoicing::from_knobs(dsp::mapping::AmpKnobs{});
    dsp::stage::Tetrode stage(float(2 * HOST_RATE), voicing.tetrode);
    stage.settle(0.0f);
    // Loud enough to drive the halves into their clippers and move the sag.
    std::vector<float> in = bench_signals::guitar_like(BLOCKS * WIDE_BLOCK, 2.0 * HOST_RATE);
    for (float& x : in) x *= 200.0f;
    std::vector<float> out(in.size());
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), out.begin());
        for (size_t b = 0; b < BLOCKS; ++b) stage.process(std::span(out.data() + b * WIDE_BLOCK, WIDE_BLOCK), 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amp)->Arg(0)->Arg(1)->Arg(2)->ArgName("stages")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriodeChain)->DenseRange(1, 5)->ArgName("stages")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerStage)->Unit(benchmark::kMicrosecond);

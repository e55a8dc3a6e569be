// Cost of the measuring rig's full chain (amplifier at 4x, cabinet shape, model cabinet) on two
// seconds of a guitar-like signal, against the engine's offline render of the same audio with
// the same amplifier knobs and 4x oversampling in the same run: the engine is the baseline, and
// the rig, which drops everything but one path's amplifier and cabinet, should not be slower.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include "calibrate/rig.hpp"
#include "calibrate/tables.hpp"
#include "params.hpp"
#include "commands/render.hpp"

namespace {

constexpr double RATE = 48000.0;
namespace ids = params::ids;

std::vector<float> clip() { return bench_signals::guitar_like(size_t(2 * RATE), RATE); }

// The engine and the rig each run their blocks with flush-to-zero and denormals-are-zero.
void BM_EngineOfflineRender(benchmark::State& state) {
    const auto in = clip();
    auto params = params::ProParams::create();
    const auto& k = calibrate::NEUTRAL_KNOBS;
    const float knobs[] = {k.drive, k.tight,    k.grit, k.stage, k.filter, k.power_drive, k.power_tight,
                           k.sag,   k.low,      k.mid,  k.high,  k.presence, k.mode};
    for (uint32_t i = 0; i < 13; ++i) params->set_plain(ids::AMP + i, knobs[i]);
    params->set_plain(ids::OVERSAMPLING, 3);
    for (auto _ : state) {
        auto out = render::render_samples(*params, in, RATE);
        benchmark::DoNotOptimize(out.first.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RigFull(benchmark::State& state) {
    const auto in = clip();
    calibrate::Rig rig(dsp::calibration_data::CALIBRATED, float(RATE));
    for (auto _ : state) {
        auto out = rig.process(in, calibrate::NEUTRAL_KNOBS, calibrate::RigMode::Full);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_EngineOfflineRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigFull)->Unit(benchmark::kMillisecond);

}  // namespace

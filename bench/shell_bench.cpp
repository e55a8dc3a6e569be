// Cost of the framework shell and the plug-in object around the engine, per 256-frame
// stereo block: a plain copy of the same samples is the baseline, then a block without
// parameter changes, then one cut into nine chunks by eight changes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lib.hpp"

namespace {

constexpr uint32_t FRAMES = 256;

void BM_CopyBaseline(benchmark::State& state) {
    std::vector<float> in(FRAMES, 0.25f), left(FRAMES), right(FRAMES);
    for (auto _ : state) {
        std::memcpy(left.data(), in.data(), sizeof(float) * FRAMES);
        std::memcpy(right.data(), in.data(), sizeof(float) * FRAMES);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyBaseline);

void run_shell(benchmark::State& state, int changes) {
    norve_shell::Shell shell{quorva_plugin_class()};
    shell.reset({48000.0, FRAMES, norve_core::ProcessMode::Realtime});
    std::vector<float> in(FRAMES, 0.25f), left(FRAMES), right(FRAMES);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    for (auto _ : state) {
        for (int c = 0; c < changes; ++c)
            shell.add_plain_change(static_cast<uint32_t>(c * 29 + 3), params::ids::OUTPUT, -0.5 * c);
        benchmark::DoNotOptimize(shell.process_block(ins, outs, FRAMES, {}, norve_core::ProcessMode::Realtime));
        benchmark::ClobberMemory();
    }
}

void BM_ShellBlock(benchmark::State& state) { run_shell(state, 0); }
BENCHMARK(BM_ShellBlock);

void BM_ShellBlockEightChanges(benchmark::State& state) { run_shell(state, 8); }
BENCHMARK(BM_ShellBlockEightChanges);

}  // namespace

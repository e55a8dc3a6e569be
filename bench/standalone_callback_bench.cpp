// Cost of the standalone host's device callback per 128-frame block (try-lock, input
// route, transport, the shell's block path, output layout) against the engine's process
// alone on the same samples, the baseline of this run. The ratio of the two is what the
// host adds around the sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lib.hpp"
#include "norve/standalone/audio_path.hpp"

namespace {

constexpr uint32_t FRAMES = 128;

std::vector<float> guitar_block() {
    std::vector<float> x(FRAMES);
    for (uint32_t i = 0; i < FRAMES; ++i) x[i] = 0.3f * std::sin(0.031f * float(i)) * std::exp(-0.002f * float(i));
    return x;
}

void BM_EngineProcess(benchmark::State& state) {
    params::ProParams tree;
    engine::Engine engine;
    engine.reset(tree, 1024, true, 48000.0);
    const auto in = guitar_block();
    std::vector<float> left(FRAMES), right(FRAMES);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    for (auto _ : state) {
        norve_core::AudioBuffers buffers{ins, outs, 0, FRAMES};
        engine.process(tree, buffers, *tree.telemetry, false);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EngineProcess);

void BM_DeviceCallback(benchmark::State& state) {
    norve_shell::Shell shell{quorva_plugin_class()};
    shell.reset({48000.0, FRAMES, norve_core::ProcessMode::Realtime});
    std::mutex lock;
    norve_standalone::AudioPath path(shell, lock);
    path.configure({2, 2});
    auto device_in = guitar_block();
    device_in.resize(2 * FRAMES, 0.0f);
    std::vector<float> device_out(2 * FRAMES);
    for (auto _ : state) {
        norve_standalone::audio_path_callback(device_out.data(), device_in.data(), FRAMES, 0.0, 0, &path);
        benchmark::DoNotOptimize(device_out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeviceCallback);

}  // namespace

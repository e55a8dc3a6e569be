// One tuner analysis hop on the editor thread (filtering and decimating 512 input samples at
// 44.1 kHz, then the hop with its FFT autocorrelation and single-frequency analyses) against
// the FFT work alone (one forward and one inverse transform of the same length), so the
// figure reads as a multiple of the bare transforms on this machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/fft.hpp"
#include "tuner/detector.hpp"

namespace {

constexpr float RATE = 44100.0f;
constexpr size_t BLOCK = 512;  // input samples per hop at 44.1 kHz (decimation 4 x 128)

// A tone of exactly 5 periods per block, so one block repeats seamlessly.
std::vector<float> periodic_block() {
    std::vector<float> block(BLOCK);
    for (size_t i = 0; i < BLOCK; ++i) {
        const double phase = 2.0 * std::numbers::pi * 5.0 * double(i) / double(BLOCK);
        block[i] = float(0.3 * std::sin(phase) + 0.1 * std::sin(2.0 * phase + 0.5));
    }
    return block;
}

void BM_FftAlone(benchmark::State& state) {
    dsp::fft::RealFft<float> fft(2048);
    std::vector<float> frame(2048), back(2048);
    std::vector<std::complex<float>> spectrum(1025);
    const auto block = periodic_block();
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = block[i % BLOCK];
    for (auto _ : state) {
        fft.forward(frame.data(), spectrum.data());
        for (auto& bin : spectrum) bin = std::norm(bin);
        fft.inverse(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_FftAlone);

void BM_DetectionHop(benchmark::State& state) {
    tuner::Detector detector(RATE, 440.0f);
    const auto block = periodic_block();
    for (int i = 0; i < 200; ++i) detector.push(block);  // a confirmed, live note
    if (detector.reading().state != tuner::ReadingState::Live) state.SkipWithError("no live reading");
    for (auto _ : state) {
        detector.push(block);
        benchmark::DoNotOptimize(detector.reading());
    }
}
BENCHMARK(BM_DetectionHop);

// The same hop on an unpitched signal: it ends after the autocorrelation.
void BM_DetectionHopUnpitched(benchmark::State& state) {
    tuner::Detector detector(RATE, 440.0f);
    std::vector<float> buzz(BLOCK);
    uint32_t x = 1;
    for (auto& v : buzz) {
        x = x * 1664525u + 1013904223u;
        v = float(int32_t(x)) * 2e-11f;
    }
    for (int i = 0; i < 20; ++i) detector.push(buzz);
    for (auto _ : state) {
        detector.push(buzz);
        benchmark::DoNotOptimize(detector.reading());
    }
}
BENCHMARK(BM_DetectionHopUnpitched);

}  // namespace

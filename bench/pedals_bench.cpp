// Cost of one second of 48 kHz audio through the pedal chain and the reverb, in 128-sample
// blocks, against a plain copy of the same audio in the same run. Compare the reported times
// with BM_CopyLoop: the ratio is the figure that matters, not the absolute time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/flush_denormals.hpp"
#include "dsp/gate.hpp"
#include "dsp/pedals.hpp"
#include "dsp/reverb.hpp"

namespace {

constexpr float RATE = 48000.0f;
constexpr size_t SECOND = 48000;
// 48000 / 128 is exactly 375, so the loop in per_second ends on a whole block and never reads past
// the input. A block size that does not divide SECOND would break that.
constexpr size_t BLOCK = 128;

// One second of a 110 Hz tone that restarts every half second, with a little noise on top. The
// fixed seed gives every benchmark the same samples.
std::vector<float> guitar_like() {
    std::vector<float> x(SECOND);
    uint32_t seed = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32. Read as a signed number and divided by 2^31, the
        // seed lies between -1 and 1, so the hiss stays within 0.001.
        seed = seed * 1664525u + 1013904223u;
        const float hiss = 0.001f * float(int32_t(seed)) / 2147483648.0f;
        // The envelope falls from 1 to about exp(-2) = 0.135 over 24000 samples, then jumps back
        // to 1. Half a second holds 55 whole cycles of 110 Hz, so the jump comes where the sine is
        // near zero.
        x[i] = 0.3f * std::sin(2.0f * 3.14159265f * 110.0f * float(i) / RATE) * std::exp(-float(i % 24000) / 12000.0f) + hiss;
    }
    return x;
}

// The engine runs every chunk with flush-to-zero and denormals-are-zero; so does the benchmark.

template <class Body>
void per_second(benchmark::State& state, Body body) {
    const dsp::FlushDenormals flush;
    const std::vector<float> input = guitar_like();
    std::vector<float> buffer(BLOCK);
    for (auto _ : state) {
        for (size_t at = 0; at < SECOND; at += BLOCK) {
            // The body works in place, so each block starts from the untouched input; otherwise
            // effects would pile up from one iteration to the next. This copy is part of every
            // figure, and BM_CopyLoop measures it alone.
            std::copy_n(input.begin() + at, BLOCK, buffer.begin());
            // The body must leave the vector at BLOCK samples, because the next copy writes that
            // many without a check.
            body(buffer);
            // Makes the block's result count as used, so that the compiler cannot drop the copy
            // when the body is empty.
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    // Items are samples: the reported rate divided by 48000 gives how many times faster than real
    // time the body runs.
    state.SetItemsProcessed(int64_t(state.iterations()) * SECOND);
}

void BM_CopyLoop(benchmark::State& state) {
    per_second(state, [](std::vector<float>&) {});
}

void BM_EightSlots(benchmark::State& state) {
    using dsp::pedals::Effect;
    constexpr Effect chain[8] = {Effect::Comp,   Effect::Green, Effect::Orange, Effect::Rodent,
                                 Effect::Boost,  Effect::Chorus, Effect::Green, Effect::Orange};
    std::vector<dsp::pedals::Slot> slots(8, dsp::pedals::Slot(RATE));
    for (size_t i = 0; i < 8; ++i) {
        slots[i].prepare(RATE, BLOCK);
        slots[i].configure({chain[i], true, dsp::pedals::PedalKnobs{{5.0f, 5.0f, 10.0f, 5.0f}}});
    }
    per_second(state, [&](std::vector<float>& b) {
        // The slots run in series on one buffer, each taking the previous one's output, so their
        // order decides what signal each effect gets.
        for (auto& s : slots) s.process(b);
    });
}

template <dsp::pedals::Effect E>
void BM_OneSlot(benchmark::State& state) {
    dsp::pedals::Slot slot(RATE);
    slot.configure({E, true, dsp::pedals::PedalKnobs{{5.0f, 5.0f, 10.0f, 5.0f}}});
    per_second(state, [&](std::vector<float>& b) { slot.process(b); });
}

void BM_Reverb(benchmark::State& state) {
    // Built outside the timed loop: setup is not counted, and the reverb's state carries on from
    // one iteration to the next.
    dsp::reverb::Reverb reverb(0, RATE);
    reverb.configure({5.0f, 5.0f});
    per_second(state, [&](std::vector<float>& b) { reverb.process(b); });
}

// Both sides of a stereo path carrying the same signal: one network feeds two output chains.
void BM_ReverbShared(benchmark::State& state) {
    dsp::reverb::Reverb left(0, RATE), right(1, RATE);
    left.configure({5.0f, 5.0f});
    right.configure({5.0f, 5.0f});
    std::vector<float> other(BLOCK);
    per_second(state, [&](std::vector<float>& b) {
        // Refilled before each call so that both sides start equal. This second copy is in the
        // figure too, on top of the one in per_second.
        std::copy(b.begin(), b.end(), other.begin());
        left.process_shared(b.data(), right, other.data(), b.size());
        benchmark::DoNotOptimize(other.data());
    });
}

void BM_Gate(benchmark::State& state) {
    dsp::gate::Gate gate(RATE, BLOCK);
    gate.configure({5.0f, 5.0f});
    per_second(state, [&](std::vector<float>& b) { gate.process(b); });
}

void BM_SlotsAndReverb(benchmark::State& state) {
    using dsp::pedals::Effect;
    constexpr Effect chain[8] = {Effect::Comp,   Effect::Green, Effect::Orange, Effect::Rodent,
                                 Effect::Boost,  Effect::Chorus, Effect::Green, Effect::Orange};
    std::vector<dsp::pedals::Slot> slots(8, dsp::pedals::Slot(RATE));
    for (size_t i = 0; i < 8; ++i)
        slots[i].configure({chain[i], true, dsp::pedals::PedalKnobs{{5.0f, 5.0f, 10.0f, 5.0f}}});
    dsp::reverb::Reverb reverb(0, RATE);
    reverb.configure({5.0f, 5.0f});
    per_second(state, [&](std::vector<float>& b) {
        for (auto& s : slots) s.process(b);
        // Here the reverb is fed the chain's output, not the plain input as in BM_Reverb.
        reverb.process(b);
    });
}

}  // namespace

BENCHMARK(BM_CopyLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reverb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbShared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotsAndReverb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gate)->Unit(benchmark::kMicrosecond);
// The six effects below are the distinct ones of the eight-slot chain, where Green and Orange
// occur twice. Each figure includes its own input copy, so adding them up counts that copy
// repeatedly.
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Green>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Orange>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Rodent>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Comp>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Chorus>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSlot<dsp::pedals::Effect::Boost>)->Unit(benchmark::kMicrosecond);

// Tuner tap: the ring of guitar input samples that the audio thread writes while a tuner
// panel is open and the editor thread analyses (tuner::Session). Sample number k of the
// stream lives at ring index k mod 65536. Every field is atomic and there is no lock: the
// written count is published after the samples, and readers detect overwritten samples by
// comparing counts. The ring is never reallocated.
//
// The ring (256 KB) is zeroed memory (dsp/zeroed.hpp), read and written through std::atomic_ref:
// every parameter tree owns a tap, most never open a tuner, and a ring of std::atomic values
// would be zeroed by its constructor, touching every page of it at start-up.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/zeroed.hpp"

namespace tuner {

inline constexpr size_t TAP_SIZE = 65536;

// One ring entry: a float accessed only atomically.
struct RingSample {
    float value;

    void store(float v, std::memory_order order = std::memory_order_seq_cst) {
        std::atomic_ref<float>(value).store(v, order);
    }
    float load(std::memory_order order = std::memory_order_seq_cst) const {
        // atomic_ref takes no const type; a load does not write.
        return std::atomic_ref<float>(const_cast<float&>(value)).load(order);
    }
};

using Ring = std::vector<RingSample, dsp::Zeroed<RingSample>>;

struct Tap {
    Ring ring = Ring(TAP_SIZE);
    std::atomic<uint64_t> written{0};       // stored with release after the samples
    std::atomic<float> sample_rate{0.0f};   // 0 until the engine first writes
    std::atomic<uint32_t> open_count{0};    // the engine writes only while this is not 0
    std::atomic<bool> mute{false};          // while open and set, the engine fades its output out

    static std::shared_ptr<Tap> create() { return std::make_shared<Tap>(); }

    // Backs every page of the ring with memory, values unchanged, so the audio thread's first
    // writes take no page fault. While the audio thread does not run (an engine's reset).
    void prefault() {
        const auto rewrite = [this](size_t i) {
            ring[i].store(ring[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        };
        for (size_t i = 0; i < TAP_SIZE; i += 1024) rewrite(i);  // 1024 samples: one page
        rewrite(TAP_SIZE - 1);
    }

    // Audio thread, once per processing piece: the input after the input gain. Writes only
    // while a tuner panel is open; non-finite samples are stored as 0. Allocation-free.
    void write(float rate, const float* samples, size_t count) {
        if (open_count.load(std::memory_order_relaxed) == 0) return;
        sample_rate.store(rate, std::memory_order_relaxed);
        const uint64_t at = written.load(std::memory_order_relaxed);
        for (size_t j = 0; j < count; ++j) {
            const float x = samples[j];
            ring[(at + j) & (TAP_SIZE - 1)].store(std::isfinite(x) ? x : 0.0f, std::memory_order_relaxed);
        }
        written.store(at + count, std::memory_order_release);
    }

    // Audio thread: whether the output is to be faded to silence.
    bool mutes_output() const {
        return open_count.load(std::memory_order_relaxed) != 0 && mute.load(std::memory_order_relaxed);
    }
};

}  // namespace tuner

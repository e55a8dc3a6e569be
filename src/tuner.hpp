// Tuner tap: the ring of guitar input samples that the audio thread writes while a tuner
// panel is open and the editor thread analyses. Sample number k of the stream lives at
// ring index k mod 65536. Every field is atomic; the ring is never reallocated.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tuner {

inline constexpr size_t TAP_SIZE = 65536;

struct Tap {
    std::array<std::atomic<float>, TAP_SIZE> ring{};
    std::atomic<uint64_t> written{0};       // stored with release after the samples
    std::atomic<float> sample_rate{0.0f};   // 0 until the engine first writes
    std::atomic<uint32_t> open_count{0};    // the engine writes only while this is not 0
    std::atomic<bool> mute{false};          // while open and set, the engine fades its output out

    static std::shared_ptr<Tap> create() { return std::make_shared<Tap>(); }
};

}  // namespace tuner

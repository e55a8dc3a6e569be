// Telemetry record: what the audio thread measures for the editor (four peak meters, a
// ring of 288 scope points, change counters and a small header). The audio thread is the
// only writer; meters and points are written inside a window guarded by a sequence counter
// and readers copy them, retrying while a write is under way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace telemetry {

inline constexpr size_t SCOPE_POINTS = 288;
inline constexpr size_t METERS = 4;

// Display-compressed levels of one 10 ms scope interval.
struct ScopePoint {
    float input_low = 0.0f;
    float input_high = 0.0f;
    float output_low = 0.0f;
    float output_high = 0.0f;
    bool operator==(const ScopePoint&) const = default;
};

struct Telemetry {
    // Ring of scope points: point number c lives at index c mod 288. Each value is stored
    // as a relaxed atomic so a reader racing a write reads garbage it then discards, never UB.
    std::array<std::array<std::atomic<float>, 4>, SCOPE_POINTS> points{};
    std::array<std::atomic<float>, METERS> meters{};  // input, input lane 2, output L, output R
    std::atomic<uint64_t> sequence{0};                // odd while the audio thread writes
    std::atomic<uint64_t> change_counter{0};
    std::atomic<uint64_t> points_written{0};
    std::atomic<uint32_t> oversampling{0xFFFFFFFFu};  // effective factor index; all bits until the first call
    std::atomic<uint32_t> sample_rate{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<bool> mono{false};
    bool changed = false;  // the writer's scratch flag for the current window

    static std::shared_ptr<Telemetry> create() { return std::make_shared<Telemetry>(); }
};

}  // namespace telemetry

// Telemetry record: what the audio thread measures for the editor (four peak meters, a
// ring of 288 scope points, change counters and a small header). One record per plug-in
// instance, shared by reference count; it survives engine resets.
//
// The audio thread is the only writer. Meters and points are written inside a write window
// guarded by a sequence counter (odd while a window is open); readers copy them with
// snapshot(), which retries while a write is under way and gives up after three attempts.
// Every word is a relaxed atomic, so a reader racing a write reads values it then discards,
// never a data race. The header fields are written outside the window and read one by one.
// Nothing here allocates or waits; the writer's calls are audio-thread safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace telemetry {

inline constexpr size_t SCOPE_POINTS = 288;
inline constexpr size_t METERS = 4;
inline constexpr uint32_t NO_FACTOR = 0xFFFFFFFFu;

// Display-compressed levels of one 10 ms scope interval.
struct ScopePoint {
    float input_low = 0.0f;
    float input_high = 0.0f;
    float output_low = 0.0f;
    float output_high = 0.0f;
    bool operator==(const ScopePoint&) const = default;
    bool is_zero() const { return input_low == 0.0f && input_high == 0.0f && output_low == 0.0f && output_high == 0.0f; }
};

// What a reader copies: the points in time order (oldest first, the newest last).
struct Snapshot {
    std::array<ScopePoint, SCOPE_POINTS> points{};
    std::array<float, METERS> meters{};
    uint64_t change_counter = 0;
    uint64_t points_written = 0;
};

struct Telemetry {
    // Ring of scope points: point number c lives at index c mod 288.
    std::array<std::array<std::atomic<float>, 4>, SCOPE_POINTS> points{};
    std::array<std::atomic<float>, METERS> meters{};  // input, input lane 2, output L, output R
    std::atomic<uint64_t> sequence{0};                // odd while the audio thread writes
    std::atomic<uint64_t> change_counter{0};
    std::atomic<uint64_t> points_written{0};
    std::atomic<uint32_t> oversampling{NO_FACTOR};    // effective factor index; all bits until the first call
    std::atomic<uint32_t> sample_rate{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<bool> mono{false};
    bool changed = false;  // the writer's scratch flag for the current window

    static std::shared_ptr<Telemetry> create() { return std::make_shared<Telemetry>(); }

    // Readers: the meters and points of a completed window, or nothing when three attempts
    // all met a write in progress (the caller keeps its previous copy).
    std::optional<Snapshot> snapshot() const;

    // Writer (audio thread). The header is written once per processed call, before its
    // first piece and outside any window; the rate is rounded and limited to u32.
    void write_header(bool is_mono, double rate, uint32_t frame_count, uint32_t factor);
    void open_window();
    // Counts a change when any meter or point changed in this window, then closes it.
    void close_window();
    // Inside a window: stores the meters, noting whether any differs bit for bit.
    void write_meters(const std::array<float, METERS>& values);
    // Inside a window: the next point of the ring.
    void write_point(const ScopePoint& point);
    ScopePoint point(size_t index) const;
};

}  // namespace telemetry

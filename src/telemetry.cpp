/*
 * Carries measurements from one writing thread to readers by means of a sequence counter and
 * fences. The writer calls open_window, then write_meters and write_point, then close_window,
 * which counts a change if either of them noted one. snapshot copies the data between two reads of
 * the counter and keeps the copy if both reads agree.
 */
#include "telemetry.hpp"

#include <bit>
#include <cmath>

namespace telemetry {

namespace {
constexpr int ATTEMPTS = 3;
constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

ScopePoint Telemetry::point(size_t index) const {
    const auto& p = points[index % SCOPE_POINTS];
    return {p[0].load(relaxed), p[1].load(relaxed), p[2].load(relaxed), p[3].load(relaxed)};
}

std::optional<Snapshot> Telemetry::snapshot() const {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const uint64_t before = sequence.load(std::memory_order_acquire);
        // An odd count means an open window; this uses up one of the attempts without waiting.
        if (before & 1u) continue;
        Snapshot s;
        for (size_t i = 0; i < METERS; ++i) s.meters[i] = meters[i].load(relaxed);
        const uint64_t w = points_written.load(relaxed);
        s.points_written = w;
        if (w >= SCOPE_POINTS) {
            // In a full ring the oldest point sits where the next one will go: with w = 300 that
            // is index 12, holding point 12.
            for (size_t i = 0; i < SCOPE_POINTS; ++i) s.points[i] = point(w + i);
        } else {
            // A ring not yet full is padded with zeros in front, so the newest point is still
            // last: w = 10 fills places 278 to 287.
            const size_t zeros = SCOPE_POINTS - w;
            for (size_t i = 0; i < w; ++i) s.points[zeros + i] = point(i);
        }
        s.change_counter = change_counter.load(relaxed);
        // The loads above must not move below the second read of the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(relaxed) == before) return s;
    }
    return std::nullopt;
}

void Telemetry::write_header(bool is_mono, double rate, uint32_t frame_count, uint32_t factor) {
    const double rounded = std::round(rate);
    // The negated test also sends NaN to 0. Both limits come before the cast, which is undefined
    // for values outside the range.
    const uint32_t r = !(rounded > 0.0) ? 0u : rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
    mono.store(is_mono, relaxed);
    sample_rate.store(r, relaxed);
    frames.store(frame_count, relaxed);
    oversampling.store(factor, relaxed);
}

void Telemetry::open_window() {
    sequence.fetch_add(1, relaxed);
    // The window's stores must not become visible before the odd sequence.
    std::atomic_thread_fence(std::memory_order_release);
    changed = false;
}

void Telemetry::close_window() {
    // Counted while the sequence is still odd, so a snapshot never pairs new data with the old
    // count.
    if (changed) change_counter.fetch_add(1, relaxed);
    sequence.fetch_add(1, std::memory_order_release);
}

void Telemetry::write_meters(const std::array<float, METERS>& values) {
    for (size_t i = 0; i < METERS; ++i) {
        // Comparing bits lets an unchanged NaN count as equal, which a float comparison would not.
        if (std::bit_cast<uint32_t>(meters[i].load(relaxed)) != std::bit_cast<uint32_t>(values[i])) changed = true;
        meters[i].store(values[i], relaxed);
    }
}

void Telemetry::write_point(const ScopePoint& p) {
    const uint64_t w = points_written.load(relaxed);
    auto& slot = points[w % SCOPE_POINTS];
    const ScopePoint old{slot[0].load(relaxed), slot[1].load(relaxed), slot[2].load(relaxed), slot[3].load(relaxed)};
    // A point equal to the one it replaces still counts as a change, because the ring has moved
    // on; zero over zero does not.
    if (!(p.is_zero() && old.is_zero())) changed = true;
    slot[0].store(p.input_low, relaxed);
    slot[1].store(p.input_high, relaxed);
    slot[2].store(p.output_low, relaxed);
    slot[3].store(p.output_high, relaxed);
    points_written.store(w + 1, relaxed);
}

}  // namespace telemetry

// Parameter ramps of a walkthrough: a param event with an end time glides its parameter to
// end_value. Values change only on the editor's 60 Hz ticks (a knob that moves between
// frames would be heard but never seen), and land exactly on end_value at the end sample.
//
// Ramps that follow one another on the same parameter (the next starts where and when the
// last ended) chain into one ramp when the chain changes direction: 0 -> 5 -> 0 becomes one
// smooth sweep with cosine easing, its breakpoints spread in proportion to the distance
// each leg travels. A chain in one direction stays separate ramps, each with the ease-out
// curve. A press or release event ends a chain: the user has let go.
//
// Positions are sample indexes from the first DI sample; times are seconds. Pure functions
// over plain data; one thread (the renderer's).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "walkthrough/timeline.hpp"

namespace params {
class ProParams;
}

namespace walkthrough {

// The pointer movement that accompanies a ramp in the editor: from its origin, `pixels`
// per unit of normalized change, to the right or upwards.
struct DragGesture {
    float origin_x = 0, origin_y = 0;
    float pixels = 0;
    bool vertical = false;
    bool operator==(const DragGesture&) const = default;
};

struct Ramp {
    std::vector<std::pair<double, double>> breakpoints;  // (time, plain value), at least two
    std::optional<DragGesture> drag;
    double start_value = 0;
    double end_time = 0;
    uint32_t id = 0;
    bool smooth = false;
    std::vector<size_t> merged;  // indexes of later param events this ramp absorbed

    // The value at a position: quantized to the last 60 Hz tick, the end value once ended.
    double value_at(uint64_t position, uint32_t rate) const;
};

// Ramps by parameter id, walked in ascending id order.
using Ramps = std::map<uint32_t, Ramp>;

// The ramp of the param event at `index` (chained with its followers), or nothing when the
// event has no end.
std::optional<Ramp> build_ramp(std::span<const Cue> events, size_t index);

// Sets every ramp's value at the position and drops the ramps that ended by time t.
void apply_ramps(Ramps& ramps, params::ProParams& params, uint64_t position, uint32_t rate, double t);

// The first ramp end sample after position, if any.
std::optional<uint64_t> next_ramp_end(const Ramps& ramps, uint32_t rate, uint64_t position);

// A time as a sample position: rounded half away from zero, saturating at 0 and 2^64 - 1.
uint64_t position_of(double time, double rate);
// Saturating conversion of an already rounded (or ceiled) value.
uint64_t saturate(double value);

}  // namespace walkthrough

// Tap tempo: the editor reports the instant of each tap and gets a tempo back once two taps
// within 2 seconds of each other span a positive time. Keeps at most the 5 newest taps.
// Editor thread only; no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace metronome {

class Tap {
public:
    // `now` in seconds on any monotonic clock. Returns round((n-1)*60/span) clamped to 30..300.
    std::optional<uint32_t> tap(double now);

private:
    static constexpr size_t MAX_TAPS = 5;
    std::array<double, MAX_TAPS> times_{};  // oldest first
    size_t count_ = 0;
};

}  // namespace metronome

// The set-ups the engine runs: its range of sample rates and the largest block a host or
// caller may prepare it for. Every buffer the engine sizes (delay lines, oversampling,
// convolution partitions, scratch channels) follows from these two numbers, so a set-up
// outside them is refused before anything is allocated. A WAV header, a host or a C caller
// may declare any rate or block (NaN, infinity, 1e9 Hz, 2^40 frames); none of them may
// end in an allocation failure that takes the process down.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr double MIN_SAMPLE_RATE = 8000.0;
inline constexpr double MAX_SAMPLE_RATE = 384000.0;
// About 1.4 s at 48 kHz: more than any host hands over in one call. Longer host blocks are
// still taken, in pieces of the prepared size.
inline constexpr uint32_t MAX_BLOCK = 65536;

// Whether the engine can be prepared for this rate and maximum block (0 counts as 1).
// NaN compares false everywhere and is refused with the infinities.
constexpr bool supports(double sample_rate, uint64_t max_block) {
    return sample_rate >= MIN_SAMPLE_RATE && sample_rate <= MAX_SAMPLE_RATE && max_block <= MAX_BLOCK;
}

}  // namespace engine

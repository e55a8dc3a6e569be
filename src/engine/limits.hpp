// The set-ups the engine makes sound in: its range of sample rates and the largest block it
// is prepared for. Every buffer the engine sizes (delay lines, oversampling, convolution
// partitions, scratch channels) follows from these two numbers.
//
// A host, a WAV header or a C caller may declare any rate or block (1,234.568 Hz, 1e9 Hz,
// 2^40 frames). A maximum block above MAX_BLOCK is prepared at MAX_BLOCK and longer chunks
// are taken in pieces. A rate outside the range is taken too, but the engine then sizes
// nothing for it, stays silent and reports no latency until a rate within the range comes;
// nothing a caller declares may end in an allocation failure that takes the process down.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr double MIN_SAMPLE_RATE = 8000.0;
inline constexpr double MAX_SAMPLE_RATE = 384000.0;
// About 1.4 s at 48 kHz: more than any host hands over in one call.
inline constexpr uint32_t MAX_BLOCK = 65536;

// Whether the engine makes sound at this rate. NaN compares false everywhere and is
// outside with the infinities.
constexpr bool runs_at(double sample_rate) {
    return sample_rate >= MIN_SAMPLE_RATE && sample_rate <= MAX_SAMPLE_RATE;
}

}  // namespace engine

// Sizing rules shared by the signal blocks whose buffers depend on the sample rate.
//
// Lengths given in seconds or in samples at a reference rate become whole sample counts by
// one rule: the product is formed in single precision, rounded half away from zero and
// converted with saturation (NaN and negative values give 0). Blocks reserve their buffers
// for MAX_SAMPLE_RATE when they are built, so preparing for any rate up to it allocates
// nothing; a higher rate grows them in prepare, which never runs on the audio thread.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace dsp {

// The highest host rate the engine is expected to run at.
inline constexpr float MAX_SAMPLE_RATE = 192000.0f;

inline size_t round_to_count(float value) {
    const float r = std::round(value);  // half away from zero
    if (!(r > 0.0f)) return 0;
    // 2^64 as a float: everything from there on saturates.
    if (r >= 18446744073709551616.0f) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(r);
}

}  // namespace dsp

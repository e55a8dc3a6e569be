// Loudness of a stereo segment: the gated integrated loudness of ITU-R BS.1770 (K-weighting,
// 400 ms blocks with 75 % overlap, absolute gate -70 LUFS, relative gate -10 LU, both channels
// weighted 1.0), and four figures of our own: the strike (the loudness of the block at the 95th
// percentile, which follows the attacks of a plucked recording), the right-over-left lean, the
// correlation of the two channels and their side-over-mid energy. Everything is computed in
// double precision; no state is kept between calls.
#pragma once

#include <optional>
#include <span>

namespace levels {

struct Measures {
    double integrated;   // LUFS; -inf when no block passes the gates
    double strike;       // LUFS; -inf when no block passes the absolute gate
    double lean;         // dB, right over left; NaN when no block passes both gates
    double correlation;  // 0 when either channel is silent
    double side_mid;     // dB
    bool operator==(const Measures&) const = default;
};

// left and right may be the same samples. No result when the rate is so low that a block or its
// hop holds no sample.
std::optional<Measures> measure(std::span<const float> left, std::span<const float> right, double rate);

// The strike of a measurement, NaN without one.
double strike_of(const std::optional<Measures>& measures);

}  // namespace levels

// Building blocks of the triode and power-stage models: position maps, the polynomial soft
// clipper, the charge integrator and its fixed point, and the maximum that lets a NaN through.
// Everything here is inline single-precision arithmetic; nothing allocates.
//
// Plain max/min with a constant bound (pos, neg, at_least, at_most) treat a NaN as absent and
// return the bound, so a stray NaN is stopped at the next clipper; the places where the circuit
// must let a NaN through use above() instead.
#pragma once

#include <cmath>

namespace dsp::circuit {

inline float pos(float v) { return v > 0.0f ? v : 0.0f; }
inline float neg(float v) { return v < 0.0f ? v : 0.0f; }
inline float at_least(float v, float lo) { return v > lo ? v : lo; }
inline float at_most(float v, float hi) { return v < hi ? v : hi; }

// max(v, t) - t, where a NaN v passes as v - t.
inline float above(float v, float t) { return (v < t ? t : v) - t; }

// min(v, hi) where a NaN v passes.
inline float at_most_nan(float v, float hi) { return hi < v ? hi : v; }

// lin(x; lo, hi): position x (nominally -1..1) mapped linearly onto lo..hi.
inline float lin(float x, float lo, float hi) { return (x + 1.0f) * 0.5f * (hi - lo) + lo; }

// log(x; lo, hi) = lo (hi/lo)^((x+1)/2), written as exp((x + 1) 0.5 a + b) with a = ln(hi/lo)
// and b = ln lo given as the f32 constants below, so every caller rounds the same way.
inline float logmap(float x, float a, float b) { return std::exp((x + 1.0f) * 0.5f * a + b); }

inline constexpr float LN_10 = 2.3025851f;
inline constexpr float LN_100 = 4.6051702f;
inline constexpr float LN_1000 = 6.9077554f;
inline constexpr float LN_10000 = 9.2103405f;
inline constexpr float LN_100000 = 11.512926f;
inline constexpr float LN_1000000 = 13.815511f;
inline constexpr float LN_50 = 3.912023f;

// A clip level with its stored reciprocal.
struct Level {
    float level;
    float inverse;
};

// S(v; L) = L g(g(v / 4L)) with g(u) = u (2 - |u|): slope 1 at zero, exactly +-L once
// |v| >= 4L, odd.
inline float soft_clip(float v, Level l) {
    float r = v * l.inverse * 0.25f;
    r = r < -1.0f ? -1.0f : (r > 1.0f ? 1.0f : r);
    const float s1 = (std::fabs(r) - 2.0f) * r;
    const float s2 = (std::fabs(s1) - 2.0f) * s1;
    return s2 * l.level;
}

// Clips only the negative half: S(min(v, 0)) + max(v, 0).
inline float lower_clip(float v, Level l) { return soft_clip(neg(v), l) + pos(v); }

// Charge integrator with ceiling M (and 1/M), charge rate a and discharge rate d, driven by a
// non-negative v.
struct Charge {
    float ceiling;
    float inverse;
    float charge;
    float discharge;

    float step(float q, float v) const {
        return pos(v - q) * (pos(ceiling - q) * charge * inverse) + q - q * discharge;
    }

    // The smaller root of the fixed point q = step(q, v).
    float settle(float v) const {
        if (charge <= 0.0f || v == 0.0f) return 0.0f;
        const float t = discharge * ceiling + (v + ceiling) * charge;
        const float disc = t * t - 4.0f * charge * charge * ceiling * v;
        return 2.0f * charge * ceiling * v / (std::sqrt(pos(disc)) + t);
    }
};

}  // namespace dsp::circuit

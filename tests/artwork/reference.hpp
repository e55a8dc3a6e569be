// The compositor shader's helpers in C++, written from the same formulas, so a probe can
// check that the GPU computes what the math says.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace reference {

using V2 = std::array<float, 2>;
using V3 = std::array<float, 3>;
constexpr float TAU = 6.283185307f;

inline float length(V2 v) { return std::hypot(v[0], v[1]); }
inline float distance(V2 a, V2 b) { return length({a[0] - b[0], a[1] - b[1]}); }
// The edges must differ, because their distance is the divisor.
inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Y points down, so it is negated to measure angles counter-clockwise. The arc starts at a0 and
// sweeps clockwise by s.
inline V2 nearest_on_arc(V2 p, float r, float a0, float s) {
    const float angle = std::atan2(-p[1], p[0]);
    const float x = a0 - angle + TAU;
    // Subtracting the floor wraps the angle into one turn even when it is negative, which a plain
    // fmod would not do.
    const float relative = x - TAU * std::floor(x / TAU);
    if (relative <= s) {
        // The lower bound avoids dividing by zero at the centre.
        const float k = r / std::max(length(p), 0.0001f);
        return {p[0] * k, p[1] * k};
    }
    const V2 a{r * std::cos(a0), -r * std::sin(a0)}, b{r * std::cos(a0 - s), -r * std::sin(a0 - s)};
    return distance(p, a) < distance(p, b) ? a : b;
}

// knots a, b; rows lo, hi; the extent's diagonal.
inline V2 reflection_uv(V2 q, float a, float b, float lo, float hi, float diagonal) {
    const float rho = length(q);
    // Three linear pieces map 0..a to 0..lo, a..b to lo..hi and b..diagonal to hi..1, meeting at
    // the knots. The angle coordinate runs from -0.5 to 0.5.
    const float v = rho < a ? rho / a * lo : rho < b ? lo + (rho - a) / (b - a) * (hi - lo) : hi + (rho - b) / (diagonal - b) * (1 - hi);
    return {std::atan2(-q[1], q[0]) / TAU, v};
}

inline float display(float c) { return c / (1 + c); }

inline V3 normalise(V3 v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}
inline float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline V3 divot_paint(V2 o, float t, float depth) {
    const V3 light = normalise({0, -0.55f, 0.83f});
    const V3 n = normalise({-o[0] * 2 * depth * t, -o[1] * 2 * depth * t, 1});
    const float diffuse = std::max(dot(n, light), 0.0f);
    // Adding 1 to z gives the half vector between the unit light and a viewer along z.
    const float glint = std::pow(std::max(dot(n, normalise({light[0], light[1], light[2] + 1})), 0.0f), 14.0f);
    const float occlusion = 1 - 0.45f * t * t;
    const V3 dark{0.010f, 0.012f, 0.015f}, shine{0.9f, 0.92f, 0.96f};
    V3 out;
    for (int i = 0; i < 3; ++i) out[i] = dark[i] * (0.5f + 0.5f * diffuse) * occlusion + shine[i] * glint * 0.05f;
    return out;
}

inline V3 chamfer(V3 radiance, float w, float delta, V2 o, float inside, float aa) {
    // Full strength where delta - w lies between 0.1 and 0.5, fading over aa on both sides; aa
    // must be above zero.
    const float band = 1 - smoothstep(0.2f, 0.2f + aa, std::fabs(delta - w - 0.3f));
    const float nx = 0.15f / std::hypot(0.15f, 1.0f), ny = 1 / std::hypot(0.15f, 1.0f);
    const float lift = 0.14f * band * std::max(o[0] * nx + o[1] * ny, 0.0f) * (1 - inside);
    const float shade = 1 - 0.14f * band * std::max(-o[1], 0.0f) * (1 - inside);
    for (float& c : radiance) c = (c + lift) * shade;
    return radiance;
}

}  // namespace reference

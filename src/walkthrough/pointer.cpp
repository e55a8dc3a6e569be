/*
 * Works out the pointer's travel and the look of clicks from the times it is given, keeping no
 * state, and paints the result into an RGBA frame. approach_path decides when a move starts, and
 * PointerPath::position says where it is at a time. The other functions turn clicks and the held
 * button into discs in logical pixels, which paint_discs scales and blends in the order given.
 */
#include "walkthrough/pointer.hpp"

#include <algorithm>
#include <cmath>

namespace walkthrough {

namespace {

// pointer_discs reaches this colour through numbers of its own (0.83 + 0.13 = 0.96 for red), so a
// change here has to be made there too.
constexpr Rgba ACCENT = {0.96f, 0.45f, 0.2f, 1.0f};
constexpr Rgba DOT_BORDER = {0.05f, 0.055f, 0.06f, 1.0f};
// ripple() scales the age by 2.0, which is one over this value; the two must change together.
constexpr double RIPPLE_SECONDS = 0.5;
constexpr double PRESS_SECONDS = 0.08;
constexpr float DOT_RADIUS = 7.0f;

// The shadow under the dot: three black discs, widest and faintest first.
struct ShadowRing {
    float extra_radius, alpha;
};
constexpr ShadowRing SHADOW[] = {{2.9f, 0.12f}, {1.75f, 0.2f}, {0.9f, 0.3f}};
constexpr float SHADOW_DROP = 0.9f;

float mix(float a, float b, float t) { return a + (b - a) * t; }

uint8_t blend(uint8_t dst, float src, float alpha) {
    const float v = src * 255.0f * alpha + float(dst) * (1.0f - alpha);
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

}  // namespace

Point PointerPath::position(double t) const {
    // Gives the exact target, free of rounding, and keeps a path of no duration from dividing by
    // zero here.
    if (t >= end) return to;
    const double u = std::clamp((t - start) / (end - start), 0.0, 1.0);
    // Gentle start, quick middle and long slow landing: at half the time, e is 1 - 3.5 / 32, so
    // about 89% of the way is done.
    const auto e = static_cast<float>(u >= 1.0 ? 1.0 : 1.0 - (1.0 + 5.0 * u) * std::pow(1.0 - u, 5));
    const float ddx = to.x - from.x, ddy = to.y - from.y;
    const float length = std::hypot(ddx, ddy);
    if (length < 0.001f) return to;
    const float dx = ddx / length, dy = ddy / length;
    // A move of 200 pixels straight right has a = 0.944 and b = 0, so it bows 0.05 * 200 * 0.944 =
    // 9.4 pixels upwards halfway along.
    const float a = 0.944f * dx, b = 0.33f * dy;
    // Sideways by at most 16 pixels at mid-path, none at the ends; how much depends on how far
    // the direction is from the diagonal a wrist sweeps along without bending.
    const float bulge = (1.0f - e) * e * 4.0f * std::min(0.05f * length * std::abs(a - b), 16.0f);
    const Point side = a > b ? Point{dy, -dx} : Point{-dy, dx};
    return {from.x + e * ddx + bulge * side.x, from.y + e * ddy + bulge * side.y};
}

double approach_duration(double distance, double size) {
    // Far or small targets take longer, within 0.3 to 0.9 seconds: 300 pixels to a target of size
    // 20 gives 0.2 + 0.13 * log2(16) = 0.72. Sizes under 8 count as 8.
    return std::min(std::max(0.2 + 0.13 * std::log2(distance / std::max(size, 8.0) + 1.0), 0.3), 0.9);
}

std::optional<PointerPath> approach_path(Point pointer, Point target, float size, double now, double arrive) {
    const double distance = std::hypot(double(target.x) - pointer.x, double(target.y) - pointer.y);
    if (distance < 1.0) return std::nullopt;
    double start = arrive - approach_duration(distance, size);
    // A late move is shortened, not delayed: with 0.72 seconds wanted, now 2.0 and arrival 2.4, it
    // starts at 2.0 and takes 0.4. A size that is not a number also starts it now.
    start = std::isnan(start) ? now : std::max(start, now);
    if (!(arrive - start >= 0.05)) return std::nullopt;
    return PointerPath{pointer, target, start, arrive};
}

std::optional<Disc> ripple(const ClickMark& mark, double now) {
    const double age = now - mark.time;
    if (!(age < RIPPLE_SECONDS)) return std::nullopt;
    // Halfway, at 0.25 seconds, v is 0.5: the radius has grown from 7 to about 25.4 of its final
    // 28, and alpha has fallen from 0.4 to 0.3.
    const double v = std::clamp(2.0 * age, 0.0, 1.0);
    const auto radius = static_cast<float>(7.0 + 21.0 * (1.0 - std::pow(1.0 - v, 3)));
    Rgba fill = ACCENT;
    fill.a = static_cast<float>(0.4 * (1.0 - v * v));
    return Disc{mark.at, radius, fill, 0.0f, {}};
}

float press_amount(const std::optional<ClickMark>& last_mark, bool pressed, double now) {
    if (!last_mark || !pressed) return 0.0f;
    const double w = std::clamp((now - last_mark->time) / PRESS_SECONDS, 0.0, 1.0);
    // Eases from 0 to 1 with no jump in speed at either end; 0.04 seconds after the mark it is
    // 0.5.
    return static_cast<float>(w * w * w * (w * (6.0 * w - 15.0) + 10.0));
}

std::vector<Disc> pointer_discs(Point pointer, float press) {
    const float radius = DOT_RADIUS * (1.0f - 0.15f * press);
    std::vector<Disc> discs;
    for (const auto& ring : SHADOW)
        discs.push_back({{pointer.x, pointer.y + SHADOW_DROP}, radius + ring.extra_radius, {0, 0, 0, ring.alpha}, 0.0f, {}});
    // Pale grey at rest, the ripple's orange once pressed.
    const Rgba fill = {0.83f + 0.13f * press, 0.86f - 0.41f * press, 0.87f - 0.67f * press, 1.0f};
    discs.push_back({pointer, radius, fill, 1.5f, DOT_BORDER});
    return discs;
}

void paint_discs(std::span<uint8_t> frame, FrameSize size, float scale, std::span<const Disc> discs) {
    // A buffer too short for the frame is left unpainted, since the loops below index by the
    // frame's size.
    if (frame.size() < size.bytes()) return;
    for (const auto& disc : discs) {
        const float cx = disc.centre.x * scale, cy = disc.centre.y * scale;
        const float r = disc.radius * scale, inner = (disc.radius - disc.border_width) * scale;
        const auto x0 = static_cast<int64_t>(std::max(0.0f, std::floor(cx - r - 1)));
        const auto y0 = static_cast<int64_t>(std::max(0.0f, std::floor(cy - r - 1)));
        const auto x1 = std::min<int64_t>(size.width, static_cast<int64_t>(std::max(0.0f, std::ceil(cx + r + 1))));
        const auto y1 = std::min<int64_t>(size.height, static_cast<int64_t>(std::max(0.0f, std::ceil(cy + r + 1))));
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = x0; x < x1; ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                // Softens the edge over one pixel: with r = 7, a pixel centre 6.5 away is covered
                // fully, one at 7 by half, and one at 7.5 not at all.
                const float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
                if (coverage <= 0) continue;
                // Inside the border ring the border colour, blending into the fill over one pixel.
                const float t = disc.border_width > 0 ? std::clamp(inner - d + 0.5f, 0.0f, 1.0f) : 1.0f;
                const Rgba c = {mix(disc.border.r, disc.fill.r, t), mix(disc.border.g, disc.fill.g, t),
                                mix(disc.border.b, disc.fill.b, t), mix(disc.border.a, disc.fill.a, t)};
                const float alpha = c.a * coverage;
                uint8_t* p = frame.data() + 4 * (static_cast<size_t>(y) * size.width + static_cast<size_t>(x));
                p[0] = blend(p[0], c.r, alpha);
                p[1] = blend(p[1], c.g, alpha);
                p[2] = blend(p[2], c.b, alpha);
                // Alpha is blended towards 1, so an opaque pixel stays at 255.
                p[3] = blend(p[3], 1.0f, alpha);
            }
        }
    }
}

}  // namespace walkthrough

// The baker's light: flat shading. The panel is painted with the plain widgets' colours
// (panels, sections, grooves, knob bodies, slider slots, meter recesses) in display-linear
// light and turned into radiance d / (1 - d), which the compositor's c / (1 + c) maps back
// to the same colour. The light of a knob's ring on the panel falls off with the distance
// from the lit arc; a meter bar's light is full over the bar and fades within a point
// around it, so an unlit bar between lit ones stays dark.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bake {

constexpr float PI = 3.14159265f;

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The radiance that displays as the linear colour d.
Rgb radiance(const Rgb& display) {
    Rgb r;
    for (int i = 0; i < 3; ++i) r[i] = display[i] / (1 - std::min(display[i], 0.999f));
    return r;
}

Rgb linear(float r, float g, float b) { return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)}; }

// Signed distance from p to a rounded rectangle (points; negative inside).
float rounded_distance(float px, float py, const Bounds& b, float radius) {
    radius = std::min({radius, b[2] / 2, b[3] / 2});
    const float qx = std::fabs(px - (b[0] + b[2] / 2)) - (b[2] / 2 - radius);
    const float qy = std::fabs(py - (b[1] + b[3] / 2)) - (b[3] / 2 - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A display-linear picture of the panel at `scale` texels per point.
struct Canvas {
    uint32_t width, height;
    float scale;
    std::vector<Rgb> display;

    Canvas(uint32_t w, uint32_t h, float s, const Rgb& background) : width(w), height(h), scale(s), display(size_t(w) * h, background) {}

    // Paints a rounded rectangle over what is there, its edge smoothed over `soft` points.
    void fill(const Bounds& b, float radius, const Rgb& colour, float alpha = 1, float soft = 0) {
        const float reach = soft + 1 / scale;
        const auto x0 = uint32_t(std::clamp(std::floor((b[0] - reach) * scale), 0.0f, float(width)));
        const auto x1 = uint32_t(std::clamp(std::ceil((b[0] + b[2] + reach) * scale), 0.0f, float(width)));
        const auto y0 = uint32_t(std::clamp(std::floor((b[1] - reach) * scale), 0.0f, float(height)));
        const auto y1 = uint32_t(std::clamp(std::ceil((b[1] + b[3] + reach) * scale), 0.0f, float(height)));
        const float edge = soft + 1 / scale;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const float d = rounded_distance((x + 0.5f) / scale, (y + 0.5f) / scale, b, radius);
                const float cover = std::clamp(0.5f - d / edge, 0.0f, 1.0f) * alpha;
                Rgb& t = display[size_t(y) * width + x];
                for (int c = 0; c < 3; ++c) t[c] += (colour[c] - t[c]) * cover;
            }
    }
    void disk(float cx, float cy, float r, const Rgb& colour) { fill({cx - r, cy - r, 2 * r, 2 * r}, r, colour); }
    void frame(const Bounds& b, float width_points, const Rgb& colour) {
        fill({b[0], b[1], b[2], width_points}, 0, colour);
        fill({b[0], b[1] + b[3] - width_points, b[2], width_points}, 0, colour);
        fill({b[0], b[1], width_points, b[3]}, 0, colour);
        fill({b[0] + b[2] - width_points, b[1], width_points, b[3]}, 0, colour);
    }
};

// Each surface as the plain widgets draw it, in the layout's order.
void paint(Canvas& canvas, const Surface& s, const Profile& p) {
    const Bounds& b = s.bounds;
    const Rgb border = linear(0.06f, 0.068f, 0.074f);
    if (s.kind == "panel") {
        // The header and footer bars lie on the editor's background, without a panel of their own.
        if (s.appearance == "graphite-header") return;
        canvas.fill(b, 0, linear(0.16f, 0.18f, 0.19f));
        canvas.frame(b, 1, border);
    } else if (s.kind == "section") {
        canvas.frame(b, 1, border);
    } else if (s.kind == "groove") {
        canvas.fill(b, 0, linear(0.10f, 0.11f, 0.12f));
    } else if (s.kind == "knob") {
        const float r = b[2] / 2, cx = b[0] + r, cy = b[1] + b[3] / 2;
        canvas.disk(cx, cy + 3, r + 2.5f, linear(0.075f, 0.085f, 0.09f));
        canvas.disk(cx, cy, r, linear(0.23f, 0.25f, 0.26f));
        canvas.disk(cx, cy, r - 2, linear(0.20f, 0.22f, 0.23f));
    } else if (s.kind == "slider") {
        const float mid = b[1] + b[3] / 2;
        canvas.fill({b[0], mid - 4, b[2], 8}, 4, border);
        canvas.fill({b[0] + 4, mid - 1, b[2] - 8, 1}, 0.5f, linear(0.10f, 0.11f, 0.12f));
    } else if (s.kind == "meter") {
        canvas.fill(b, 1, linear(0.04f, 0.05f, 0.055f));
        const float pitch = b[3] / float(p.meter_bars), bar = pitch * (1 - p.meter_gap);
        for (uint32_t i = 0; i < p.meter_bars; ++i) {
            const float cy = b[1] + b[3] - pitch * (float(i) + 0.5f);
            canvas.fill({b[0], cy - bar / 2, b[2], bar}, 0.5f, linear(0.08f, 0.11f, 0.12f));
        }
    }
}

Radiance base_image(const View& v, float scale) {
    Canvas canvas(uint32_t(v.size[0] * scale), uint32_t(v.size[1] * scale), scale, linear(0.115f, 0.13f, 0.14f));
    for (const Surface& s : v.surfaces) paint(canvas, s, v.profile);
    Radiance out = blank(canvas.width, canvas.height, 1);
    for (size_t i = 0; i < canvas.display.size(); ++i) out.texels[i] = radiance(canvas.display[i]);
    return out;
}

// The point of the reflection library's texel (u, v) around a knob, in knob radii, y down:
// u one turn of angle, v the radial rows mapped back through the knots.
std::array<float, 2> reflection_point(const Profile& p, float u, float v) {
    const float a = p.knots[0], b = p.knots[1], lo = p.rows[0], hi = p.rows[1];
    const float diagonal = 1.4142135f * p.reflection_extent;
    const float rho = v < lo ? v / lo * a : v < hi ? a + (v - lo) / (hi - lo) * (b - a) : b + (v - hi) / (1 - hi) * (diagonal - b);
    const float angle = u * 2 * PI;
    return {rho * std::cos(angle), -rho * std::sin(angle)};
}

// Distance from q to the arc of radius r from `start` clockwise by `sweep` (radians).
float arc_distance(std::array<float, 2> q, float r, float start, float sweep) {
    const float angle = std::atan2(-q[1], q[0]);
    const float relative = std::fmod(start - angle + 4 * PI, 2 * PI);
    if (relative <= sweep) return std::fabs(std::hypot(q[0], q[1]) - r);
    auto to = [&](float a) { return std::hypot(q[0] - r * std::cos(a), q[1] + r * std::sin(a)); };
    return std::min(to(start), to(start - sweep));
}

// Layer k of a knob family: the panel lit by the ring at value (k + 1) / steps.
void ring_layer(Radiance& out, uint32_t layer, const Profile& p, float value) {
    const float start = p.ring_start * PI / 180, sweep = p.ring_sweep * PI / 180 * value;
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            const auto q = reflection_point(p, (x + 0.5f) / float(out.width), (y + 0.5f) / float(out.height));
            const float rho = std::hypot(q[0], q[1]);
            const float on_panel = std::clamp((rho - 1) / 0.05f, 0.0f, 1.0f);  // the knob body casts no reflection
            const float d = arc_distance(q, p.ring_radius, start, sweep);
            const float glow = 0.05f * std::exp(-d / 0.25f) * on_panel;
            for (int c = 0; c < 3; ++c) out.at(layer, x, y)[c] = p.ring_radiance[c] * glow;
        }
}

// A meter family's layer: one lit bar of the given size, seen over its size plus the reach
// on every side; full over the bar, fading to nothing within about a point.
void meter_layer(Radiance& out, uint32_t layer, const Profile& p, std::array<float, 2> size) {
    const float reach = p.meter_reflection_extent;
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            const float px = ((x + 0.5f) / float(out.width) - 0.5f) * (size[0] + 2 * reach);
            const float py = ((y + 0.5f) / float(out.height) - 0.5f) * (size[1] + 2 * reach);
            const float outside = std::hypot(std::max(std::fabs(px) - size[0] / 2, 0.0f), std::max(std::fabs(py) - size[1] / 2, 0.0f));
            const float light = std::exp(-0.5f * (outside / 0.6f) * (outside / 0.6f));
            out.at(layer, x, y) = {light, light, light};
        }
}

// The slider thumb's sprite: 0 its radiance (premultiplied by its coverage), 1 the shadow
// it casts below it, 2 its coverage in red.
Radiance thumb_sprite(const Profile& p, std::array<float, 2> sprite, float scale) {
    const auto w = uint32_t(sprite[0] * scale), h = uint32_t(sprite[1] * scale);
    const Bounds thumb{(sprite[0] - p.thumb_size[0]) / 2, (sprite[1] - p.thumb_size[1]) / 2, p.thumb_size[0], p.thumb_size[1]};
    Canvas body(w, h, scale, {0, 0, 0}), cover(w, h, scale, {0, 0, 0}), shadow(w, h, scale, {1, 1, 1});
    body.fill(thumb, 5.5f, linear(0.23f, 0.25f, 0.26f));
    body.fill({thumb[0] + 1, thumb[1] + 1, thumb[2] - 2, thumb[3] - 2}, 4.5f, linear(0.20f, 0.22f, 0.23f));
    cover.fill(thumb, 5.5f, {1, 1, 1});
    shadow.fill({thumb[0] - 1, thumb[1] + 2, thumb[2] + 2, thumb[3]}, 6.5f, {0.55f, 0.55f, 0.55f}, 1, 2);
    Radiance out = blank(w, h, 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float c = cover.display[i][0];
            if (c > 0) {
                // The body's own colour (its canvas is black around it), weighted by coverage.
                const Rgb& d = body.display[i];
                const Rgb r = radiance({d[0] / c, d[1] / c, d[2] / c});
                out.at(0, x, y) = {r[0] * c, r[1] * c, r[2] * c};
            }
            out.at(1, x, y) = shadow.display[i];
            out.at(2, x, y) = {c, 0, 0};
        }
    return out;
}

}  // namespace bake

// The scope: the last 2.3 s (230 columns of 10 ms) of the guitar input and the amplifier
// output as two bands, drawn from the telemetry's 288 points by one fragment shader.
//
// displays::Scope is the widget: it builds the shader's uniform from the points and hands
// the renderer one scope::Trace covering its bounds (nothing at all while the displays are
// switched off; it keeps its 92 points of height either way). scope::Uniform is the
// uniform block byte for byte (std140, every member a vec4, 4,704 bytes); the pipeline
// that draws it is created once per renderer and holds one uniform buffer, so it draws one
// scope per frame. scope::Scroll turns the bursty arrival of telemetry points into a
// smooth position. Editor thread only.
#pragma once

#include "widgets/custom.hpp"

#include "telemetry.hpp"

#include "norve/gpu/primitive.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace scope {

inline constexpr size_t HISTORY = telemetry::SCOPE_POINTS;  // 288 columns
inline constexpr float VISIBLE_COLUMNS = 230;

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Vec4&) const = default;
};

struct Uniform {
    Vec4 place;   // x, y: the widget's top-left in physical pixels; z: pixels per point
    Vec4 frame;   // width, height, column spacing, x of the oldest column
    Vec4 axis;    // centre line, half scale, outline corner radius, 0
    Vec4 input;   // linear colours, alpha 1
    Vec4 output;
    Vec4 muted;
    std::array<Vec4, HISTORY> columns;  // input low, input high, output low, output high (y in points)
};

// The block's std140 layout, which the shader's declaration matches member for member.
static_assert(sizeof(Vec4) == 16);
static_assert(sizeof(Uniform) == 4704);
static_assert(offsetof(Uniform, place) == 0);
static_assert(offsetof(Uniform, frame) == 16);
static_assert(offsetof(Uniform, axis) == 32);
static_assert(offsetof(Uniform, input) == 48);
static_assert(offsetof(Uniform, output) == 64);
static_assert(offsetof(Uniform, muted) == 80);
static_assert(offsetof(Uniform, columns) == 96);

// sRGB (0.23, 0.64, 0.83), (0.96, 0.45, 0.20) and (0.53, 0.59, 0.61) in linear light.
inline constexpr Vec4 INPUT{0.0432336f, 0.3672465f, 0.6559308f, 1};
inline constexpr Vec4 OUTPUT{0.9114076f, 0.1706449f, 0.0331048f, 1};
inline constexpr Vec4 MUTED{0.2428668f, 0.3069994f, 0.3303438f, 1};

// The GLSL text of the trace shader, embedded at build time.
const char* shader_source();

// The GPU primitive: the uniform, completed with the widget's place in prepare.
class Trace final : public norve_gpu::Primitive {
public:
    explicit Trace(const Uniform& uniform) : uniform_(uniform) {}
    const Uniform& uniform() const { return uniform_; }
    void prepare(norve_gpu::PrimitiveStorage& storage, const norve_gpu::Rectangle& bounds,
                 const norve_gpu::Viewport& viewport) const override;
    void draw(norve_gpu::PrimitiveStorage& storage, const norve_gpu::PixelRect& visible) const override;

private:
    Uniform uniform_;
};

// Follows the telemetry's points-written count: trails the newest point by one column
// plus the largest recent batch (at most 20 in all, the batch measure halving every
// second), moving on at 100 columns a second between batches.
struct Scroll {
    double position = 0;  // in columns, on the scale of the points-written count
    double rate = 0;      // decaying measure of how many points arrive at once
    uint64_t count = 0;   // the points-written count seen last
    std::optional<double> time;  // seconds of the editor clock at the last call

    void follow(double now, uint64_t written);
    // What the scope shows: clamp(written - position, 0, 40).
    float lag(uint64_t written) const;
};

}  // namespace scope

namespace displays {

// Each point's components as y in points: centre - clamp(v, -1, 1) x half (up is positive).
std::array<scope::Vec4, scope::HISTORY> trace(const std::array<telemetry::ScopePoint, scope::HISTORY>& points,
                                              float centre, float half);

struct Scope {
    using State = widgets::NoState;

    std::array<telemetry::ScopePoint, scope::HISTORY> points{};
    float lag = 0;
    bool shown = true;

    // The uniform for a widget w x h (place left 0 until prepare).
    scope::Uniform uniform(float w, float h) const;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

}  // namespace displays

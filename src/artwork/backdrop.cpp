/*
 * Fills the one Uniform that the scene's layers read and wraps it into drawable primitives.
 * uniform starts from the fixed style values, then writes one slot per meter, knob and slider in
 * geometry order, raising the matching count as it goes. Baked reflections are found by size, so a
 * slot carries an index into them. scene_program copies the result and changes the layer mode
 * alone.
 */
#include "artwork/backdrop.hpp"

#include "norve/core/fail.hpp"
#include "widgets/pen.hpp"

#include <algorithm>
#include <cmath>

namespace artwork {

namespace {

Vec4 rgb(const style::Rgb& c, float w = 0) { return {c[0], c[1], c[2], w}; }

// The fixed part: style, scene and counts of zero.
Uniform fixed(const Scene& scene, const layout::ViewGeometry& g) {
    const style::PhysicalStyle& p = g.profile;
    Uniform u{};
    // The third value is the knob count, raised later by uniform; meter_style.w and thumb_style.z
    // count meters and sliders in the same way.
    u.scene = {layout::LOGICAL_SIZE.width, layout::LOGICAL_SIZE.height, 0, static_cast<float>(scene.steps)};
    u.ring = {p.ring_radius, p.ring_half_width, p.ring_start * widgets::DEGREES, p.ring_sweep * widgets::DEGREES};
    u.emission = rgb(p.ring_radiance, static_cast<float>(Mode::Base));
    // The second and third marker values change places to suit the order documented at
    // Uniform::marker; the fourth goes into thumb_style.
    u.marker = {g.marker[0], g.marker[2], g.marker[1], 0};
    u.polar = {p.reflection_radial_knots[0], p.reflection_radial_knots[1], p.reflection_radial_rows[0],
               p.reflection_radial_rows[1]};
    u.extent = {p.reflection_extent, 1.4142135f * p.reflection_extent, 0, 0};
    u.meter_style = {static_cast<float>(p.meter_bars), p.meter_gap, p.meter_reflection_extent, 0};
    u.meter_colors = {rgb(p.meter_radiance[0]), rgb(p.meter_radiance[1])};
    u.thumb_style = {scene.thumb_sprite[0], scene.thumb_sprite[1], 0, g.marker[3]};
    return u;
}

}  // namespace

Uniform uniform(const Scene& scene, const layout::ViewGeometry& g, const KnobFaceFn& knob_face,
                const SliderFaceFn& slider_face) {
    Uniform u = fixed(scene, g);
    const style::PhysicalStyle& p = g.profile;
    // Meter layers follow the knob layers in the reflection image: with 8 steps and 3 radii, the
    // meter size at index 1 is layer 25.
    const auto knob_layers = static_cast<float>(scene.steps * scene.radii.size());

    for (size_t i = 0; i < g.meters.size(); ++i) {
        if (i >= METERS) norve_core::fail("Increase meter capacity");
        const layout::MeterGeometry& m = g.meters[i];
        // Height of one bar without its gap: 120 high with 24 bars and a gap of 0.25 gives 5 *
        // 0.75 = 3.75. check_view in package.cpp computes the same value, so the two must change
        // together.
        const float bar = m.bounds[3] / static_cast<float>(p.meter_bars) * (1 - p.meter_gap);
        auto family = std::ranges::find_if(scene.meter_sizes, [&](const auto& s) {
            return same_size(s[0], m.bounds[2]) && same_size(s[1], bar);
        });
        if (family == scene.meter_sizes.end()) norve_core::fail("Meter reflection family must exist");
        const auto j = static_cast<float>(family - scene.meter_sizes.begin());
        u.meters[i] = {{m.bounds[0], m.bounds[1], m.bounds[2], m.bounds[3]}, {0, knob_layers + j, m.output ? 1.f : 0.f, 0}};
        u.meter_style.w = static_cast<float>(i + 1);
    }

    for (size_t i = 0; i < g.knobs.size(); ++i) {
        if (i >= KNOBS) norve_core::fail("Increase compositor control capacity");
        const layout::KnobGeometry& k = g.knobs[i];
        // Stays -1 for a knob without a ring, which needs no reflection family.
        float family = -1;
        if (k.ring) {
            auto found = std::ranges::find_if(scene.radii, [&](float r) { return same_size(r, k.radius); });
            if (found == scene.radii.end()) norve_core::fail("Reflection family must exist");
            family = static_cast<float>(found - scene.radii.begin());
        }
        const widgets::KnobFace face = knob_face(k.parameter, k.ring);
        // A missing arc is sent as 0 with a flag of 0, which keeps it apart from a real arc of
        // length 0.
        const bool shown = face.arc.has_value();
        u.controls[i] = {{k.center[0], k.center[1], k.radius, family},
                         {face.value, face.glow, shown ? *face.arc : 0.f, shown ? 1.f : 0.f}};
        u.scene.z = static_cast<float>(i + 1);
    }

    const float thumb_w = p.thumb_size[0], thumb_h = p.thumb_size[1];
    for (size_t i = 0; i < g.sliders.size(); ++i) {
        if (i >= SLIDERS) norve_core::fail("Increase compositor slider capacity");
        const layout::Bounds& b = g.sliders[i].bounds;
        const SliderFace face = slider_face(g.sliders[i].parameter);
        const float v = std::clamp(face.value, 0.f, 1.f);
        // The thumb keeps 4 units from both ends. At b[0] = 100, width 120, thumb 12 and v = 0.5
        // the travel is 100 and x is 154, which centres the thumb at 160. The lower bound of 1
        // keeps the travel positive on a very narrow slider.
        const float x = b[0] + 4 + v * std::max(b[2] - 8 - thumb_w, 1.f);
        const float y = b[1] + b[3] / 2 - thumb_h / 2;
        // The sprite is larger than the thumb and centred on it; rounding puts its corner on a
        // whole unit.
        const float sx = std::round(x - (scene.thumb_sprite[0] - thumb_w) / 2);
        const float sy = std::round(y - (scene.thumb_sprite[1] - thumb_h) / 2);
        u.sliders[i] = {{sx, sy, scene.thumb_sprite[0], scene.thumb_sprite[1]}, {face.value, face.lit ? 1.f : 0.f, 0, 0}};
        u.thumb_style.z = static_cast<float>(i + 1);
    }
    return u;
}

SceneProgram scene_program(const Scene& scene, const Uniform& uniform, Mode mode) {
    // The primitive keeps a pointer to the scene, so the scene must outlive it; the uniform is
    // copied.
    Composite c{&scene, uniform};
    c.uniform.emission.w = static_cast<float>(mode);
    return {std::make_shared<const ScenePrimitive>(std::move(c))};
}

SceneProgram displays_program(Displays displays) {
    return {std::make_shared<const ScenePrimitive>(std::move(displays))};
}

}  // namespace artwork

/*
 * Turns each quad into six vec4s in physical pixels and draws it as one instanced box, with the
 * fragment shader deriving shape, border and shadow from distances to the box. quad_instance runs
 * while a frame is recorded and does the scaling there, so the shaders work in physical pixels
 * alone. The field order of QuadInstance, the attribute locations and the attribute count given to
 * the pipeline describe one layout and have to change together.
 */
#include "norve/gpu/quad.hpp"

#include <cstddef>

namespace norve_gpu {

namespace {

// y grows downwards in pixels; with clip control's top-left origin the first frame row is
// NDC +1, without it the flip makes the same rows come out (u_flip = -1).
const char* const vertex_source = R"(
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_background;
layout(location = 2) in vec4 a_border;
layout(location = 3) in vec4 a_radii;
layout(location = 4) in vec4 a_shadow;
layout(location = 5) in vec4 a_extra;
uniform vec2 u_viewport;
uniform float u_flip;
out vec2 v_pos;
flat out vec4 v_bounds, v_background, v_border, v_radii, v_shadow, v_extra;
void main() {
    vec2 lo = a_bounds.xy, hi = a_bounds.xy + a_bounds.zw;
    if (a_shadow.a > 0.0) {
        float reach = a_extra.z * 1.5;
        lo = min(lo, a_bounds.xy + a_extra.xy - reach);
        hi = max(hi, a_bounds.xy + a_bounds.zw + a_extra.xy + reach);
    }
    lo -= 1.0;
    hi += 1.0;
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pos = mix(lo, hi, corner);
    v_pos = pos;
    v_bounds = a_bounds; v_background = a_background; v_border = a_border;
    v_radii = a_radii; v_shadow = a_shadow; v_extra = a_extra;
    gl_Position = vec4(pos.x / u_viewport.x * 2.0 - 1.0, u_flip * (1.0 - pos.y / u_viewport.y * 2.0), 0.0, 1.0);
}
)";

// Coverage is 0.5 minus the signed distance to the edge, clamped: a pixel centre on the edge gets
// 0.5, one 0.25 pixels outside gets 0.25. A radius is cut to half the box's shorter side, so an
// oversized one gives a pill. The shadow's sigma is half its blur: a blur of 8 gives sigma 4, and
// the vertex shader's reach of 1.5 x 8 = 12 is three sigma, where about 0.1% of the shadow is
// left. Changing one factor alone would cut the shadow short or shade empty pixels.
const char* const fragment_source = R"(
in vec2 v_pos;
flat in vec4 v_bounds, v_background, v_border, v_radii, v_shadow, v_extra;
out vec4 o_color;

// Signed distance to a box with radii (top-left, top-right, bottom-right, bottom-left), y down.
float rounded_box(vec2 p, vec4 box, vec4 radii) {
    vec2 half_size = box.zw * 0.5;
    vec2 q = p - (box.xy + half_size);
    float r = q.x < 0.0 ? (q.y < 0.0 ? radii.x : radii.w) : (q.y < 0.0 ? radii.y : radii.z);
    r = min(r, min(half_size.x, half_size.y));
    vec2 d = abs(q) - half_size + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

vec4 premultiplied(vec4 c) { return vec4(srgb_to_linear(c.rgb) * c.a, c.a); }

// Abramowitz and Stegun 7.1.26, within 1.5e-7: plenty for 8-bit output.
float erf_approx(float x) {
    float a = abs(x);
    float t = 1.0 / (1.0 + 0.3275911 * a);
    float y = 1.0 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-a * a);
    return sign(x) * y;
}

void main() {
    float outer = clamp(0.5 - rounded_box(v_pos, v_bounds, v_radii), 0.0, 1.0);
    vec4 background = premultiplied(v_background);
    vec4 body = background;
    float border = v_extra.w;
    if (border > 0.0) {
        vec4 inner_box = v_bounds + vec4(border, border, -2.0 * border, -2.0 * border);
        float inner = 0.0;
        if (inner_box.z > 0.0 && inner_box.w > 0.0)
            inner = clamp(0.5 - rounded_box(v_pos, inner_box, max(v_radii - border, 0.0)), 0.0, 1.0);
        vec4 ring = premultiplied(v_border);
        ring += background * (1.0 - ring.a);  // the border lies over the background
        body = mix(ring, background, inner);
    }
    vec4 color = body * outer;
    if (v_shadow.a > 0.0) {
        float d = rounded_box(v_pos, v_bounds + vec4(v_extra.xy, 0.0, 0.0), v_radii);
        float sigma = v_extra.z * 0.5;
        float cover = sigma > 0.0 ? 0.5 - 0.5 * erf_approx(d / (sigma * 1.4142135)) : clamp(0.5 - d, 0.0, 1.0);
        color += premultiplied(v_shadow) * cover * (1.0 - color.a);  // under the quad
    }
    o_color = color;
}
)";

void put(float (&to)[4], float a, float b, float c, float d) {
    to[0] = a;
    to[1] = b;
    to[2] = c;
    to[3] = d;
}
void put(float (&to)[4], const Color& c) { put(to, c.r, c.g, c.b, c.a); }

}  // namespace

QuadInstance quad_instance(const Quad& quad, Color background, Vector translation, float scale) {
    QuadInstance q{};
    // The translation is in logical points, so it is added before scaling: x 10 moved by 5 at
    // scale 2 starts at pixel 30. Unlike clips and pictures the box does not go through snap; the
    // shader antialiases a fractional edge.
    Rectangle b = scaled(quad.bounds + translation, scale);
    put(q.bounds, b.x, b.y, b.width, b.height);
    put(q.background, background);
    put(q.border_color, quad.border.color);
    const Radius& r = quad.border.radius;
    // Clockwise from the top left, the order in which rounded_box picks x, y, z and w.
    put(q.radii, r.top_left * scale, r.top_right * scale, r.bottom_right * scale, r.bottom_left * scale);
    put(q.shadow_color, quad.shadow.color);
    // Read as a_extra in the shader: xy moves the shadow, z is the blur, and a border width of 0
    // in w skips the border branch.
    put(q.shadow_offset_blur_border, quad.shadow.offset.x * scale, quad.shadow.offset.y * scale,
        quad.shadow.blur_radius * scale, quad.border.width * scale);
    return q;
}

// Six is the number of vec4 attributes the vertex shader declares, at locations 0 to 5.
QuadPipeline::QuadPipeline(std::string& error) : instanced_(vertex_source, fragment_source, 6, error) {}

}  // namespace norve_gpu

// Linear-light compositor: turns a baked scene and the control uniform into the pixels of
// one scene layer, chosen by emission.w: 0 base (the lit panel with knob markers and slider
// thumbs stamped in, tone-mapped), 1 shadow (the baked shadow with the thumbs' cast
// shadows, multiplied onto the frame), 2 lit (the light of the rings, halos and
// reflections), 3 displays (the lit layer plus the meters' light). Light is added in
// linear radiance on top of the shadowed panel and tone-mapped once, display(c) =
// c / (1 + c); the lit and displays layers return only the difference they make, which
// the pipelines add onto a frame that already shows the shadowed base.
//
// Logical points run 0..864 x 0..476 across the viewport, y down. Angles are taken with
// the y axis flipped (atan(-y, x)), so they grow counter-clockwise on screen; a knob's
// scale starts at ring.z and runs clockwise by ring.w x value.
//
// The program compiles this text twice: with SCENE_VERTEX defined for the vertex stage,
// without it for the fragment stage (and SCENE_PROBE leaves out the fragment stage's main). The "#version" line comes from the GPU layer's prelude.
#define TAU 6.283185307
#define HALO_REACH 64.0

struct Control {
    vec4 geometry;
    vec4 state;
};

layout(std140) uniform Controls {
    vec4 scene;        // logical width, height, knobs filled, steps
    vec4 ring;         // radius, half width (knob radii), start, sweep (radians)
    vec4 emission;     // ring radiance, layer mode
    vec4 marker;       // travel circle, divot depth, divot radius (knob radii), 0
    vec4 polar;        // reflection radial knots a, b and rows lo, hi
    vec4 extent;       // reflection extent, its diagonal (knob radii)
    vec4 meter_style;  // bars, gap, reflection extent (points), meters filled
    vec4 meter_colors[2];
    vec4 thumb_style;  // sprite width, height, sliders filled, thumb divot radius (points)
    vec4 sampling;     // mip level of base and shadow, of the thumbs
    Control meters[4];
    Control knobs[32];
    Control sliders[8];
} controls;

#ifdef SCENE_VERTEX

out vec2 uv;

void vs_main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p, 0.0, 1.0);
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
}

void main() { vs_main(); }

#else

in vec2 uv;
out vec4 fragment;

uniform sampler2D base;
uniform sampler2DArray reflections;
uniform sampler2D shadows;
uniform sampler2DArray thumbs;

// The point of the arc of radius r from angle a0 clockwise by s nearest to p.
vec2 nearest_on_arc(vec2 p, float r, float a0, float s) {
    float angle = atan(-p.y, p.x);
    float relative = mod(a0 - angle + TAU, TAU);
    if (relative <= s) return p / max(length(p), 0.0001) * r;
    vec2 a = r * vec2(cos(a0), -sin(a0));
    vec2 b = r * vec2(cos(a0 - s), -sin(a0 - s));
    return distance(p, a) < distance(p, b) ? a : b;
}

float arc_distance(vec2 p, float r, float value) {
    return distance(p, nearest_on_arc(p, r, controls.ring.z, controls.ring.w * value));
}

// Where a point (in knob radii) reads the reflection library: one turn across, the radial
// knots mapped piecewise linearly onto the rows.
vec2 reflection_uv(vec2 q) {
    float rho = length(q);
    float a = controls.polar.x, b = controls.polar.y, lo = controls.polar.z, hi = controls.polar.w;
    float v;
    if (rho < a) v = rho / a * lo;
    else if (rho < b) v = lo + (rho - a) / (b - a) * (hi - lo);
    else v = hi + (rho - b) / (controls.extent.y - b) * (1.0 - hi);
    return vec2(atan(-q.y, q.x) / TAU, v);
}

vec3 display(vec3 c) { return c / (1.0 + c); }

vec2 thumb_uv(Control c, vec2 point) { return (point - c.geometry.xy) / c.geometry.zw; }

// The glossy black bowl of a marker, lit from above.
vec3 divot_paint(vec2 o, float t, float depth) {
    vec3 light = normalize(vec3(0.0, -0.55, 0.83));
    vec3 n = normalize(vec3(-o * 2.0 * depth * t, 1.0));
    float diffuse = max(dot(n, light), 0.0);
    float glint = pow(max(dot(n, normalize(light + vec3(0.0, 0.0, 1.0))), 0.0), 14.0);
    float occlusion = 1.0 - 0.45 * t * t;
    return vec3(0.010, 0.012, 0.015) * (0.5 + 0.5 * diffuse) * occlusion + vec3(0.9, 0.92, 0.96) * glint * 0.05;
}

// The chamfer around a divot: the lower edge catches light, the upper rim darkens.
vec3 chamfer(vec3 radiance, float w, float delta, vec2 o, float inside, float aa) {
    float band = 1.0 - smoothstep(0.2, 0.2 + aa, abs(delta - w - 0.3));
    radiance += 0.14 * band * max(dot(o, normalize(vec2(0.15, 1.0))), 0.0) * (1.0 - inside);
    return radiance * (1.0 - 0.14 * band * max(-o.y, 0.0) * (1.0 - inside));
}

vec4 fs_main() {
    float mode = controls.emission.w;
    vec2 point = uv * controls.scene.xy;

    vec3 shadow = textureLod(shadows, uv, controls.sampling.x).rgb;
    int sliders = int(min(controls.thumb_style.z, 8.0));
    for (int s = 0; s < sliders; ++s) {
        vec2 t = thumb_uv(controls.sliders[s], point);
        if (t.x > 0.0 && t.x < 1.0 && t.y > 0.0 && t.y < 1.0)
            shadow *= textureLod(thumbs, vec3(t, 1.0), controls.sampling.y).rgb;
    }
    if (mode > 0.5 && mode < 1.5) return vec4(shadow, 1.0);

    float aa = max(length(fwidth(point)) * 0.7071, 0.001);
    vec3 light = vec3(0.0);
    vec3 radiance = textureLod(base, uv, controls.sampling.x).rgb;

    int knobs = int(min(controls.scene.z, 32.0));
    float steps = controls.scene.w;
    for (int i = 0; i < knobs; ++i) {
        Control k = controls.knobs[i];
        float r = k.geometry.z;
        vec2 local = point - k.geometry.xy;
        float value = clamp(k.state.x, 0.0, 1.0);
        float enabled = k.state.y;

        float reach = max(r * controls.extent.x, r * (controls.ring.x + controls.ring.y) + HALO_REACH) * 1.001;
        if (k.geometry.w >= 0.0 && mode > 1.5 && length(local) < reach) {
            vec2 q = local / r;
            float e = controls.extent.x;
            vec2 ruv = reflection_uv(q);
            float tail = 1.0 - smoothstep(0.875 * e, e, length(q));
            float position = value * steps;
            float upper = min(floor(position), steps - 1.0);
            float fraction = position - upper;
            float first = floor(k.geometry.w * steps);
            vec3 previous = vec3(0.0), next = vec3(0.0);
            if (length(q) < 1.001 * e) {
                previous = textureLod(reflections, vec3(ruv, first + max(upper - 1.0, 0.0)), 0.0).rgb;
                next = textureLod(reflections, vec3(ruv, first + upper), 0.0).rgb;
            }
            light += mix(upper > 0.0 ? previous : vec3(0.0), next, fraction) * enabled * tail;

            float delta = arc_distance(local, r * controls.ring.x, value);
            float w = r * controls.ring.y;
            float coverage = 1.0 - smoothstep(w - aa / 2.0, w + aa / 2.0, delta);
            float outside = max(delta - w, 0.0);
            float halo = 0.035 * exp(-0.5 * pow(outside / 1.2, 2.0)) + 0.008 * exp(-0.5 * pow(outside / 4.0, 2.0));
            float onset = clamp(value * controls.ring.w * r * controls.ring.x / aa, 0.0, 1.0);
            light += controls.emission.rgb * (coverage + halo) * enabled * onset;
        }

        float m = r * controls.marker.x;
        float w = r * controls.marker.z;
        if (abs(length(local) - m) > w + 0.5 + aa + 1.0) continue;

        bool tracked = k.state.w > 0.5;
        float spread = abs(k.state.z) * k.state.w;
        float low = clamp(value - spread, 0.0, 1.0);
        float high = clamp(value + spread, 0.0, 1.0);
        vec2 nearest = nearest_on_arc(local, m, controls.ring.z - low * controls.ring.w, (high - low) * controls.ring.w);
        vec2 offset = local - nearest;
        float delta = length(offset);
        vec2 o = offset / max(delta, 0.001);
        float inside = 1.0 - smoothstep(w - aa / 2.0, w + aa / 2.0, delta);
        float t = clamp(delta / w, 0.0, 1.0);

        vec3 paint;
        if (tracked) {
            vec3 grey = vec3(0.13, 0.14, 0.155);
            float wall = smoothstep(0.72, 1.0, t);
            vec3 floor_colour = grey * (1.0 - 0.5 * wall);
            float centre_angle = controls.ring.z - value * controls.ring.w;
            float centre_distance = distance(local, vec2(cos(centre_angle), -sin(centre_angle)) * m);
            float well = 1.0 - smoothstep(w - aa / 2.0, w + aa / 2.0, centre_distance);
            float well_wall = smoothstep(0.72, 1.0, clamp(centre_distance / w, 0.0, 1.0));
            paint = mix(floor_colour, vec3(0.010, 0.012, 0.015) + floor_colour * 0.18 * well_wall, well);
        } else {
            paint = divot_paint(o, t, controls.marker.y);
        }
        vec3 face = mix(radiance * 0.55, paint, enabled);
        radiance = mix(radiance, face, inside);
        radiance = chamfer(radiance, w, delta, o, inside, aa);
    }

    for (int s = 0; s < sliders; ++s) {
        Control c = controls.sliders[s];
        vec2 t2 = thumb_uv(c, point);
        if (t2.x < 0.0 || t2.x > 1.0 || t2.y < 0.0 || t2.y > 1.0) continue;
        vec3 sprite = textureLod(thumbs, vec3(t2, 0.0), controls.sampling.y).rgb;
        float cover = textureLod(thumbs, vec3(t2, 2.0), controls.sampling.y).r;
        radiance = radiance * (1.0 - cover) + sprite;
        vec2 offset = point - (c.geometry.xy + c.geometry.zw / 2.0);
        float delta = length(offset);
        vec2 o = offset / max(delta, 0.001);
        float w = controls.thumb_style.w;
        float t = clamp(delta / w, 0.0, 1.0);
        float inside = 1.0 - smoothstep(w - aa / 2.0, w + aa / 2.0, delta);
        vec3 face = mix(radiance * 0.55, divot_paint(o, t, controls.marker.y), c.state.y);
        radiance = mix(radiance, face, inside);
        radiance = chamfer(radiance, w, delta, o, inside, aa);
    }

    if (mode > 1.5) {
        bool metered = mode > 2.5;
        vec3 meter_light = vec3(0.0);
        if (metered) {
            int meters = int(min(controls.meter_style.w, 4.0));
            for (int j = 0; j < meters; ++j) {
                Control c = controls.meters[j];
                float count = controls.meter_style.x;
                float pitch = c.geometry.w / count;
                vec2 size = vec2(c.geometry.z, pitch * (1.0 - controls.meter_style.y));
                float x = controls.meter_style.z;
                float position = clamp(c.state.x, 0.0, 1.0) * count;
                if (point.x < c.geometry.x - x || point.x > c.geometry.x + c.geometry.z + x ||
                    point.y < c.geometry.y - x || point.y > c.geometry.y + c.geometry.w + x)
                    continue;
                vec3 colour = controls.meter_colors[c.state.z > 0.5 ? 1 : 0].rgb;
                for (int b = 0; b < 32; ++b) {
                    float fb = float(b);
                    if (fb >= count || fb > position) break;
                    vec2 centre = c.geometry.xy + vec2(size.x / 2.0, c.geometry.w - pitch * (fb + 0.5));
                    vec2 local = point - centre;
                    vec2 muv = local / (size + 2.0 * x) + 0.5;
                    if (muv.x < 0.0 || muv.x > 1.0 || muv.y < 0.0 || muv.y > 1.0) continue;
                    float tail = 1.0 - smoothstep(0.85, 1.0, 2.0 * max(abs(muv.x - 0.5), abs(muv.y - 0.5)));
                    vec3 response = textureLod(reflections, vec3(muv, floor(c.state.y)), 0.0).rgb;
                    bool within = abs(local.x) <= size.x / 2.0 && abs(local.y) <= size.y / 2.0;
                    float activation = within ? (fb < floor(position) ? 1.0 : 0.0) : clamp(position - fb, 0.0, 1.0);
                    meter_light += response * colour * activation * tail;
                }
            }
        }
        vec3 shaded = display(radiance) * shadow;
        vec3 base_radiance = shaded / max(1.0 - shaded, vec3(0.00001));
        vec3 lit = display(base_radiance + light);
        if (metered) return vec4(display(base_radiance + light + meter_light) - lit, 0.0);
        return vec4(max(lit - shaded, 0.0), 0.0);
    }
    return vec4(display(radiance), 1.0);
}

// A probe program (the tests' check of the helpers above) brings its own main.
#ifndef SCENE_PROBE
void main() { fragment = fs_main(); }
#endif

#endif

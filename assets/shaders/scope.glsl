// Scope trace: a shaded input fill under the input and output traces, each edge a bright
// core in two faint glows, over a grid and inside the displays' outline. Colours are in
// linear light and the result is premultiplied; the layers below are composited in the
// order they are listed. The program compiles this text twice: with SCOPE_VERTEX defined
// for the vertex stage, without it for the fragment stage. The "#version" line comes from
// the GPU layer's prelude.
#define SCOPE_HISTORY 288

layout(std140) uniform Scope {
    vec4 place;          // x, y: top-left in physical pixels; z: physical pixels per point
    vec4 frame;          // width, height, column spacing, x of the oldest column (points)
    vec4 axis;           // centre line, half scale, outline corner radius
    vec4 input_colour;
    vec4 output_colour;
    vec4 muted;
    vec4 columns[SCOPE_HISTORY];  // input low, input high, output low, output high (y)
};

#ifdef SCOPE_VERTEX

// One triangle that covers the whole target; the scissor cuts it to the widget.
void main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}

#else

out vec4 fragment;

// Premultiplied source-over of a colour at alpha a.
vec4 over(vec4 below, vec4 colour, float a) {
    return vec4(colour.rgb * a, a) + below * (1.0 - a);
}

// The part of a pixel (of width `pixel`) whose centre lies d from the centre line of a
// band `width` wide that the band covers.
float coverage(float d, float width, float pixel) {
    return clamp((min(d + pixel / 2.0, width / 2.0) - max(d - pixel / 2.0, -width / 2.0)) / pixel, 0.0, 1.0);
}

// The fill is faint in the middle band and deepens toward the edges.
float fill_alpha(float y) {
    float u = y / frame.y;
    if (u < 0.4) return mix(0.18, 0.05, smoothstep(0.0, 0.4, u));
    if (u > 0.6) return mix(0.05, 0.18, smoothstep(0.6, 1.0, u));
    return 0.05;
}

float segment_distance(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float length2 = dot(ab, ab);
    float t = length2 > 0.0 ? clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return length(p - (a + t * ab));
}

// A 1.2-point core in glows 2.3 and 4 points wide.
vec4 glow(vec4 result, vec4 colour, float d, float pixel) {
    result = over(result, colour, 0.05 * coverage(d, 4.0, pixel));
    result = over(result, colour, 0.12 * coverage(d, 2.3, pixel));
    return over(result, colour, 0.95 * coverage(d, 1.2, pixel));
}

void main() {
    float pixel = 1.0 / place.z;
    vec2 p = (gl_FragCoord.xy - place.xy) * pixel;
    vec4 result = vec4(0.0);

    float levels[4] = float[4](-0.75, -0.25, 0.25, 0.75);
    for (int i = 0; i < 4; ++i) {
        float line_y = axis.x - levels[i] * axis.y;
        result = over(result, muted, 0.12 * coverage(abs(p.y - line_y), 0.6, pixel));
    }

    float spacing = frame.z;
    int k = int(floor((p.x - frame.w) / spacing));
    if (k >= 0 && k < SCOPE_HISTORY - 1) {
        float t = (p.x - (frame.w + float(k) * spacing)) / spacing;
        float low = mix(columns[k].x, columns[k + 1].x, t);
        float high = mix(columns[k].y, columns[k + 1].y, t);
        float top = min(low, high);
        float bottom = max(low, high);
        float covered = clamp((min(p.y + pixel / 2.0, bottom) - max(p.y - pixel / 2.0, top)) / pixel, 0.0, 1.0);
        result = over(result, input_colour, fill_alpha(p.y) * covered);
    }

    // Only the segments within reach of the widest glow; the four distances stay one
    // vec4 rather than an indexed array so that compilers unrolling the loop accept it.
    float reach = 4.0 / 2.0 + pixel;
    int first = max(int(floor((p.x - reach - frame.w) / spacing)), 0);
    int last = min(int(ceil((p.x + reach - frame.w) / spacing)), SCOPE_HISTORY - 1);
    vec4 d = vec4(1e6);
    for (int j = first; j < last; ++j) {
        float x0 = frame.w + float(j) * spacing;
        float x1 = x0 + spacing;
        vec4 a = columns[j];
        vec4 b = columns[j + 1];
        d = min(d, vec4(segment_distance(p, vec2(x0, a.x), vec2(x1, b.x)),
                        segment_distance(p, vec2(x0, a.y), vec2(x1, b.y)),
                        segment_distance(p, vec2(x0, a.z), vec2(x1, b.z)),
                        segment_distance(p, vec2(x0, a.w), vec2(x1, b.w))));
    }
    result = glow(result, input_colour, d.x, pixel);
    result = glow(result, input_colour, d.y, pixel);
    result = glow(result, output_colour, d.z, pixel);
    result = glow(result, output_colour, d.w, pixel);

    // The outline, a point wide on the rectangle inset by half a point.
    vec2 size = frame.xy;
    vec2 half_extent = size / 2.0 - 0.5;
    float radius = axis.z;
    vec2 q = abs(p - size / 2.0) - half_extent + radius;
    float s = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    result = over(result, muted, 0.5 * coverage(abs(s), 1.0, pixel));

    fragment = result;
}

#endif

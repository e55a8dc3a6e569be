/*
 * Draws textured rectangles for glyph masks, path images and pictures through one shader that
 * branches on the sprite's kind. sprite packs a rectangle during recording, and SpritePipeline
 * later draws runs of them from the uploaded instances. A draw call binds a single texture, which
 * is why the renderer's runs break when the texture changes.
 */
#include "norve/gpu/sprite.hpp"

namespace norve_gpu {

namespace {

// Vertex ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1). No margin is added as for
// quads, because targets are whole pixels and need no antialiased edge.
const char* const vertex_source = R"(
layout(location = 0) in vec4 a_target;
layout(location = 1) in vec4 a_source;
layout(location = 2) in vec4 a_color;
uniform vec2 u_viewport;
uniform float u_flip;
out vec2 v_pos;
flat out vec4 v_target, v_source, v_color;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pos = a_target.xy + corner * a_target.zw;
    v_pos = pos;
    v_target = a_target; v_source = a_source; v_color = a_color;
    gl_Position = vec4(pos.x / u_viewport.x * 2.0 - 1.0, u_flip * (1.0 - pos.y / u_viewport.y * 2.0), 0.0, 1.0);
}
)";

// Kinds other than the stretched picture are copied texel for pixel: with target x 40 and source x
// 100, the pixel centre 42.5 reads texel 102. Premultiplied sRGB is divided by alpha before
// decoding because the curve is not linear: 0.25 at alpha 0.5 is 0.5 straight, 0.214 linear, and
// 0.107 once multiplied again.
const char* const fragment_source = R"(
in vec2 v_pos;
flat in vec4 v_target, v_source, v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    if (v_source.z > 1.5) {
        vec4 p = texture(u_texture, (v_pos - v_target.xy) / v_target.zw);
        o_color = vec4(p.rgb * p.a, p.a);
        return;
    }
    ivec2 texel = ivec2(v_source.xy) + ivec2(floor(v_pos - v_target.xy));
    vec4 t = texelFetch(u_texture, texel, 0);
    if (v_source.z < 0.5) {
        vec3 straight = t.a > 0.0 ? clamp(t.rgb / t.a, 0.0, 1.0) : vec3(0.0);
        o_color = vec4(srgb_to_linear(straight) * t.a, t.a);
    } else {
        float a = t.r * v_color.a;
        o_color = vec4(srgb_to_linear(v_color.rgb) * a, a);
    }
}
)";

}  // namespace

SpriteInstance sprite(PixelRect target, int32_t source_x, int32_t source_y, SpriteKind kind, Color color) {
    return SpriteInstance{
        {static_cast<float>(target.x), static_cast<float>(target.y), static_cast<float>(target.width),
         static_cast<float>(target.height)},
        {static_cast<float>(source_x), static_cast<float>(source_y), static_cast<float>(kind), 0},
        {color.r, color.g, color.b, color.a},
    };
}

SpritePipeline::SpritePipeline(std::string& error) : instanced_(vertex_source, fragment_source, 3, error) {
    if (!error.empty()) return;
    glUseProgram(instanced_.program());
    // The sampler stays on unit 0 for the program's lifetime, matching the unit that draw binds
    // to.
    glUniform1i(glGetUniformLocation(instanced_.program(), "u_texture"), 0);
}

void SpritePipeline::draw(GLuint texture, size_t first, size_t count, const Viewport& viewport, bool clip_control) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    instanced_.draw(first, count, viewport, clip_control);
}

}  // namespace norve_gpu

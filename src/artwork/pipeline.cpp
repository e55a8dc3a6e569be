/*
 * Composites a baked scene with OpenGL in layers: base (pass 0), shadow (pass 1) and lit (pass 2),
 * plus the live meters and scope. prepare() uploads textures and uniforms and updates the
 * off-screen stores of passes 0 and 2, redrawing only what stale() finds changed; draw() copies
 * those stores into the bound frame and draws shadow and meter light directly. Each pass has its
 * own uniform buffer and record in passes_. The Displays prepare takes its uniform and bounds from
 * the lit store, so the lit composite must be prepared before it.
 */
#include "artwork/pipeline.hpp"

#include "norve/core/fail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// C linkage keeps the symbol unmangled, so it matches the assembler label below.
extern "C" const char quorva_scene_shader[];

// .incbin copies the shader text into read-only data at build time. The zero byte ends it as a C
// string, and .previous returns the assembler to the section it was in.
__asm__(".section .rodata\n"
        ".global quorva_scene_shader\n"
        "quorva_scene_shader:\n"
        ".incbin \"" QUORVA_SCENE_SHADER "\"\n"
        ".byte 0\n"
        ".previous\n");

namespace artwork {

using norve_gpu::PixelRect;

const char* scene_shader_source() { return quorva_scene_shader; }

// The mode arrives as a float, so the cuts lie halfway between whole numbers: 0 gives 0, 1 gives
// 1, 2 and above give 2.
int pass_index(float mode) { return mode > 1.5f ? 2 : mode > 0.5f ? 1 : 0; }

// Each level is log2 of baked texels per screen pixel. A base 1728 wide has 1728 / 864 = 2 texels
// per point: at scale 1 that is level 1, at scale 2 level 0. A screen finer than the bake would go
// negative and is held at 0.
Vec4 mip_levels(const Scene& scene, float scale) {
    const float texels_per_point = std::max(1.0f, std::round(static_cast<float>(scene.base.width) / LOGICAL_WIDTH));
    const float thumb_texels = static_cast<float>(scene.thumbs.width) / scene.thumb_sprite[0];
    return {std::max(0.0f, std::log2(texels_per_point / scale)), std::max(0.0f, std::log2(thumb_texels / scale)), 0, 0};
}

// Maps a logical rectangle to store pixels, rounding outward and adding one pixel per side so that
// edge pixels are covered. With sx 1.5 and b[0] 10, x 5 and width 4 give left floor(17.5) - 1 = 16
// and right ceil(23.5) + 1 = 25.
PixelRect store_pixels(const std::array<float, 4>& r, const Physical& b, uint32_t width, uint32_t height) {
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    const auto edge = [](double v, uint32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const double sx = b[2] / double(layout::LOGICAL_SIZE.width), sy = b[3] / double(layout::LOGICAL_SIZE.height);
    const int32_t left = edge(std::floor(r[0] * sx + b[0]) - 1, width);
    const int32_t right = edge(std::ceil((r[0] + r[2]) * sx + b[0]) + 1, width);
    const int32_t top = edge(std::floor(r[1] * sy + b[1]) - 1, height);
    const int32_t bottom = edge(std::ceil((r[1] + r[3]) * sy + b[1]) + 1, height);
    // A rectangle far off the store has both edges clamped to the same limit, which ends here as
    // an empty one.
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

namespace {

// The uniform with what a partial redraw can follow zeroed: knob states and sliders.
Uniform layout_part(Uniform u) {
    // Only the state is cleared and the geometry stays, so a knob that moves counts as a layout
    // change. Sliders are cleared whole because stale() redraws both their old and new places.
    for (Control& k : u.controls) k.state = {};
    for (Control& s : u.sliders) s = {};
    return u;
}

// Comparing bits makes 0.0 and -0.0 differ, which costs just a needless redraw, while an unchanged
// NaN compares equal.
bool same_bytes(const Uniform& a, const Uniform& b) { return std::memcmp(&a, &b, sizeof(Uniform)) == 0; }
bool same_bytes(const Control& a, const Control& b) { return std::memcmp(&a, &b, sizeof(Control)) == 0; }

// How far a knob's drawing reaches from its centre in a pass, in points.
float knob_reach(const Uniform& u, const Control& k, int pass) {
    // The marker sets the reach except in the lit pass for a knob with geometry.w of 0 or more.
    // There the ring term adds a fixed 64 points: r 20 with ring.x + ring.y = 1.5 reaches at least
    // 30 + 64 = 94.
    const float r = k.geometry.z;
    const float marker = r * (u.marker.x + u.marker.z);
    if (pass != 2 || k.geometry.w < 0) return marker;
    return std::max({r * u.extent.x, r * (u.ring.x + u.ring.y) + 64, marker});
}

// Takes x, y, width, height and widens every side, so the size grows by twice the amount: {10, 10,
// 20, 5} by 4 becomes {6, 6, 28, 13}.
std::array<float, 4> grown(const Vec4& r, float by) { return {r.x - by, r.y - by, r.z + 2 * by, r.w + 2 * by}; }

}  // namespace

// Compares what a store holds with what is wanted and returns the pixels to redraw: the whole
// store, some rectangles, or none when it is current.
std::vector<PixelRect> stale(const Drawn& drawn, const std::string& key, const Physical& bounds, const Uniform& u,
                             int pass, uint32_t width, uint32_t height) {
    const PixelRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // A store never drawn, or drawn for another scene, place or layout, has nothing to keep. The
    // mip levels are in the uniform too, so a change in them also ends here.
    if (!drawn.key || *drawn.key != key || drawn.bounds != bounds ||
        !same_bytes(layout_part(drawn.uniform), layout_part(u)))
        return {whole};
    std::vector<std::array<float, 4>> logical;
    for (size_t i = 0; i < KNOBS; ++i) {
        const Control& k = u.controls[i];
        if (same_bytes(k, drawn.uniform.controls[i])) continue;
        // The layout test above has shown the geometry to be equal, so one rectangle around the
        // current centre covers both the old and the new drawing.
        const float half = knob_reach(u, k, pass) + 4;
        logical.push_back({k.geometry.x - half, k.geometry.y - half, 2 * half, 2 * half});
    }
    for (size_t i = 0; i < SLIDERS; ++i) {
        if (same_bytes(u.sliders[i], drawn.uniform.sliders[i])) continue;
        // A slider may have moved: the new place must be drawn and the old one restored.
        logical.push_back(grown(u.sliders[i].geometry, 4));
        logical.push_back(grown(drawn.uniform.sliders[i].geometry, 4));
    }
    std::vector<PixelRect> rects;
    uint64_t area = 0;
    for (const auto& r : logical) {
        PixelRect p = store_pixels(r, bounds, width, height);
        if (p.empty()) continue;
        rects.push_back(p);
        area += uint64_t(p.width) * uint64_t(p.height);
    }
    // This must come before the empty test: with a zero side every rectangle has been clamped
    // away, yet the answer is still the whole store.
    if (width == 0 || height == 0) return {whole};
    if (rects.empty()) return {};
    // Overlaps are counted twice, as they would be drawn twice. On an 800 x 600 store (480000
    // pixels), two rectangles of 500 x 500 sum to 500000, so one full redraw is cheaper.
    if (area >= uint64_t(width) * height) return {whole};
    // These may overlap, unlike the meter rectangles: the stores are drawn without blending, so
    // shading a pixel twice leaves the same value.
    return rects;
}

namespace {

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap: x 0 to 10
// and x 10 to 15 stay apart.
bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
    const int32_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int32_t r = std::max(a.x + a.width, b.x + b.width), bt = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, bt - t};
}

}  // namespace

// Returns rectangles that share no pixel. Take A {0,0,10,10}, B {8,8,10,10}, C {12,0,4,4}: C is
// accepted first, then B joins A as {0,0,18,18}, which now reaches C, so C returns to the list and
// is absorbed. Each join leaves one rectangle fewer, so the loop ends.
std::vector<PixelRect> merge_overlapping(std::vector<PixelRect> list) {
    std::vector<PixelRect> accepted;
    while (!list.empty()) {
        PixelRect c = list.back();
        list.pop_back();
        for (;;) {
            auto other = std::ranges::find_if(list, [&](const PixelRect& r) { return overlap(c, r); });
            if (other == list.end()) break;
            c = bounding(c, *other);
            list.erase(other);
            // What was accepted may overlap the grown rectangle: look at it again.
            list.insert(list.end(), accepted.begin(), accepted.end());
            // They are back in the list, and keeping them here as well would return them twice.
            accepted.clear();
        }
        // At this point c overlaps nothing in the list, nor anything accepted, since any growth
        // would have sent the accepted ones back to be tested.
        accepted.push_back(c);
    }
    return accepted;
}

// The areas the meter light is drawn in. They are merged because that light is added to the frame:
// a pixel in two rectangles would be lit twice.
std::vector<PixelRect> meter_scissors(const Uniform& u, const Physical& bounds, uint32_t width, uint32_t height) {
    // meter_style.w is the number of meters in use and bounds the loop over u.meters, so it must
    // not exceed METERS.
    if (u.meter_style.w > static_cast<float>(METERS)) norve_core::fail("Increase meter capacity");
    const float margin = u.meter_style.z + 4;
    std::vector<PixelRect> rects;
    for (size_t i = 0; i < static_cast<size_t>(u.meter_style.w); ++i) {
        PixelRect p = store_pixels(grown(u.meters[i].geometry, margin), bounds, width, height);
        if (!p.empty()) rects.push_back(p);
    }
    return merge_overlapping(std::move(rects));
}

namespace {

// One triangle with corners at -1 and 3 covers the whole clip square, its long edge passing
// through (1, 1), so no vertex buffer is needed.
constexpr const char* COPY_SHADER = R"(
#ifdef COPY_VERTEX
void main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}
#else
uniform sampler2D stored;
out vec4 fragment;
// The store has the frame's size: each pixel takes the store's texel at its own place.
void main() { fragment = texelFetch(stored, ivec2(gl_FragCoord.xy), 0); }
#endif
)";

// Both stages come from one source: the vertex stage gets the define in front, the fragment stage
// the text as it is. A failure is printed and returned as 0.
GLuint build(const char* define, const char* source, const char* what) {
    std::string error;
    const std::string vertex = std::string("#define ") + define + " 1\n" + source;
    GLuint program = norve_gpu::build_program(vertex.c_str(), source, error);
    if (program == 0) std::fprintf(stderr, "norve: the %s shader does not build: %s\n", what, error.c_str());
    return program;
}

// Texture units, as the shader's bindings number them.
constexpr GLuint BASE_UNIT = 0, CONTROLS_BINDING = 2, REFLECTIONS_UNIT = 3, SHADOWS_UNIT = 4, THUMBS_UNIT = 5;

}  // namespace

// Needs a current GL context. The package bytes are a view, not a copy, and upload() reads them in
// later prepares, so they must outlive the pipeline.
ScenePipeline::ScenePipeline(Bytes package) : package_(package) {
    compositor_ = build("SCENE_VERTEX", scene_shader_source(), "scene compositor");
    copy_ = build("COPY_VERTEX", COPY_SHADER, "scene copy");
    // Nothing more is created in this case, and every prepare and draw makes the same test before
    // touching GL.
    if (!ready()) return;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    clip_control_ = major > 4 || (major == 4 && minor >= 5);  // as the renderer decides
    // glUniform1i writes to the program in use, hence the switch before each group. The values
    // stay with the program, so once is enough.
    glUseProgram(compositor_);
    glUniformBlockBinding(compositor_, glGetUniformBlockIndex(compositor_, "Controls"), CONTROLS_BINDING);
    glUniform1i(glGetUniformLocation(compositor_, "base"), BASE_UNIT);
    glUniform1i(glGetUniformLocation(compositor_, "reflections"), REFLECTIONS_UNIT);
    glUniform1i(glGetUniformLocation(compositor_, "shadows"), SHADOWS_UNIT);
    glUniform1i(glGetUniformLocation(compositor_, "thumbs"), THUMBS_UNIT);
    glUseProgram(copy_);
    glUniform1i(glGetUniformLocation(copy_, "stored"), 0);
    glUseProgram(0);
    // It holds no attributes, but a core profile refuses to draw without a vertex array bound.
    glGenVertexArrays(1, &vao_);

    // One sampler for everything: trilinear, the angle (u) wrapping around, v and layers clamped.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(sampler_, GL_TEXTURE_MIN_LOD, 0);
    // High enough never to matter: each texture's own GL_TEXTURE_MAX_LEVEL is the real limit.
    glSamplerParameterf(sampler_, GL_TEXTURE_MAX_LOD, 32);

    // Shadow and meter light read their buffers later, in draw(), so a shared buffer would hold
    // whichever pass was prepared last. The full size is allocated here because write() only
    // replaces contents.
    for (Pass& p : passes_) {
        glGenBuffers(1, &p.buffer);
        glBindBuffer(GL_UNIFORM_BUFFER, p.buffer);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniform), nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Frees every GL object the pipeline owns, so the context must still be current.
ScenePipeline::~ScenePipeline() {
    for (Pass& p : passes_) {
        if (p.store) drop(*p.store);
        if (p.buffer) glDeleteBuffers(1, &p.buffer);
    }
    for (auto& [key, t] : textures_) {
        glDeleteTextures(1, &t.base);
        glDeleteTextures(1, &t.shadow);
    }
    if (reflections_) glDeleteTextures(1, &reflections_);
    if (thumbs_) glDeleteTextures(1, &thumbs_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (compositor_) glDeleteProgram(compositor_);
    if (copy_) glDeleteProgram(copy_);
}

// Creates a texture that the caller owns, with every baked level inflated and uploaded; array
// selects a layered texture.
GLuint ScenePipeline::upload(const Image& image, uint64_t data_start, bool array) {
    const GLenum target = array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The default maximum is 1000, and a chain that stops short of 1 x 1 would then be incomplete
    // and not sample properly. Four levels give 3.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(image.levels.size()) - 1);
    // Unpack state is shared across the context, so it is set here to match tightly packed 4-byte
    // texels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (size_t l = 0; l < image.levels.size(); ++l) {
        auto texels = image.texels(package_, data_start, l);
        // The failed level is replaced at its exact size, so the chain stays complete and the
        // other levels still load.
        if (auto* e = std::get_if<std::string>(&texels)) {
            std::fputs(fmt::format("Artwork unavailable: {}\n", *e).c_str(), stderr);
            // GL leaves a level's contents undefined: a level that does not decode is black.
            texels = std::vector<uint8_t>(image.level_size(l), 0);
        }
        const auto& bytes = std::get<std::vector<uint8_t>>(texels);
        const auto w = static_cast<GLsizei>(image.width >> l), h = static_cast<GLsizei>(image.height >> l);
        if (array)
            glTexImage3D(target, static_cast<GLint>(l), GL_RGB9_E5, w, h, static_cast<GLsizei>(image.layers), 0, GL_RGB,
                         GL_UNSIGNED_INT_5_9_9_9_REV, bytes.data());
        else
            glTexImage2D(target, static_cast<GLint>(l), GL_RGB9_E5, w, h, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV,
                         bytes.data());
    }
    glBindTexture(target, 0);
    return texture;
}

// Reflections and thumbs are uploaded from the first scene prepared and reused for all later ones;
// base and shadow are kept per layout hash. Nothing is evicted before the destructor.
void ScenePipeline::ensure_textures(const Scene& s) {
    if (!reflections_) reflections_ = upload(s.reflections, s.data_start, true);
    if (!thumbs_) thumbs_ = upload(s.thumbs, s.data_start, true);
    if (!textures_.contains(s.physical_sha256))
        textures_[s.physical_sha256] = {upload(s.base, s.data_start, false), upload(s.shadow, s.data_start, false)};
}

void ScenePipeline::bind_scene(const Scene& s, GLuint buffer) {
    // at() throws for an unknown scene, so ensure_textures() must have run for it. The scenes sets
    // checked in draw() gain a key only once its textures exist.
    const Textures& t = textures_.at(s.physical_sha256);
    glBindBufferBase(GL_UNIFORM_BUFFER, CONTROLS_BINDING, buffer);
    const std::pair<GLuint, std::pair<GLenum, GLuint>> units[] = {{BASE_UNIT, {GL_TEXTURE_2D, t.base}},
                                                                  {REFLECTIONS_UNIT, {GL_TEXTURE_2D_ARRAY, reflections_}},
                                                                  {SHADOWS_UNIT, {GL_TEXTURE_2D, t.shadow}},
                                                                  {THUMBS_UNIT, {GL_TEXTURE_2D_ARRAY, thumbs_}}};
    for (const auto& [unit, texture] : units) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(texture.first, texture.second);
        // A bound sampler object overrides the texture's own filter and wrap settings.
        glBindSampler(unit, sampler_);
    }
    glActiveTexture(GL_TEXTURE0);
}

// A sampler left bound would change how other code's textures on that unit are filtered. A unit
// holds one binding per target, so both kinds are cleared.
void ScenePipeline::release_units() {
    for (GLuint unit : {BASE_UNIT, REFLECTIONS_UNIT, SHADOWS_UNIT, THUMBS_UNIT}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
}

void ScenePipeline::use(Setup setup) {
    // The six setups: which program runs and how its colour meets the target. Every blend
    // keeps the target's alpha.
    struct Row { bool copy; Blend blend; };
    // Rows are found by the numeric value of Setup, so the two orders must change together.
    static constexpr Row SETUPS[] = {
        {false, Blend::Add},       // meter light
        {false, Blend::Replace},   // base store
        {false, Blend::Replace},   // lit store
        {false, Blend::Multiply},  // shadow
        {true, Blend::Replace},    // copy
        {true, Blend::Add},        // copy-add
    };
    const Row& row = SETUPS[static_cast<int>(setup)];
    glUseProgram(row.copy ? copy_ : compositor_);
    glBindVertexArray(vao_);
    switch (row.blend) {
        case Blend::Replace: glDisable(GL_BLEND); break;
        case Blend::Add:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            // Colour becomes source plus target; alpha takes nothing from the source and all of
            // the target.
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case Blend::Multiply:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            // Colour becomes source times target: a shadow of 0.5 over 0.8 leaves 0.4.
            glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
            break;
    }
}

// Covers the whole viewport, leaving the scissor to limit it. Texels are picked by pixel position,
// so the viewport does not shift the picture.
void ScenePipeline::copy_store(const Store& store, Setup setup) {
    use(setup);
    glActiveTexture(GL_TEXTURE0);
    // bind_scene() may have left the trilinear sampler on unit 0, where it would override the
    // store's nearest filtering.
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, store.texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The new texture has undefined contents; its empty drawn record makes stale() ask for a full
// redraw. The new framebuffer is left bound.
ScenePipeline::Store ScenePipeline::make_store(int pass, uint32_t width, uint32_t height) {
    Store s;
    s.width = width;
    s.height = height;
    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Lit values are added to the frame later and may exceed 1, which half floats can hold. The
    // base fits in 8 bits, sRGB-encoded to keep dark tones smooth.
    if (pass == 2)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &s.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    return s;
}

void ScenePipeline::drop(Store& s) {
    if (s.framebuffer) glDeleteFramebuffers(1, &s.framebuffer);
    if (s.texture) glDeleteTextures(1, &s.texture);
    // Zeroed names make a second drop harmless.
    s.framebuffer = s.texture = 0;
}

namespace {

void write(GLuint buffer, const Uniform& u) {
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Uniform), &u);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The viewport is the scene's rectangle rather than the full store, so clip space from -1 to 1
// spans the scene.
void set_viewport(const Physical& b) {
    const PixelRect v = norve_gpu::snap({b[0], b[1], b[2], b[3]});
    glViewport(v.x, v.y, v.width, v.height);
}

}  // namespace

// Brings one composite pass up to date. When it redraws or makes a store, that store's framebuffer
// stays bound, so the frame's must be bound again before draw().
void ScenePipeline::prepare(const Composite& c, const norve_gpu::Rectangle& bounds, const norve_gpu::Viewport& viewport) {
    if (!ready() || c.scene == nullptr) return;
    const Scene& s = *c.scene;
    ensure_textures(s);
    const int p = pass_index(c.uniform.emission.w);
    Uniform u = c.uniform;
    const Vec4 mips = mip_levels(s, viewport.scale);
    // Filled in before stale() compares uniforms, so new mip levels force a full redraw.
    u.sampling.x = mips.x;
    u.sampling.y = mips.y;
    Pass& pass = passes_[p];
    write(pass.buffer, u);
    pass.scenes.insert(s.physical_sha256);
    if (p == 1) return;  // the shadow is drawn straight into the frame

    // A store must match the frame's size because the copy shader reads texels by frame pixel.
    if (!pass.store || pass.store->width != viewport.width || pass.store->height != viewport.height) {
        if (pass.store) drop(*pass.store);
        pass.store = make_store(p, viewport.width, viewport.height);
    }
    Store& store = *pass.store;
    const float k = viewport.scale;
    const Physical physical{bounds.x * k, bounds.y * k, bounds.width * k, bounds.height * k};
    const auto rects = stale(store.drawn, s.physical_sha256, physical, u, p, store.width, store.height);
    pass.redrawn = 0;
    if (!rects.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, store.framebuffer);
        // Puts clip-space y = 1 at window row 0 instead of the last row.
        if (clip_control_) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        // Makes GL encode linear colour when writing the sRGB base store; the float store is
        // unaffected.
        glEnable(GL_FRAMEBUFFER_SRGB);
        set_viewport(physical);
        use(p == 0 ? Setup::BaseStore : Setup::LitStore);
        bind_scene(s, pass.buffer);
        glEnable(GL_SCISSOR_TEST);
        // The same triangle is drawn each time and the scissor alone picks the pixels, so the rest
        // of the store keeps its earlier drawing.
        for (const PixelRect& r : rects) {
            glScissor(r.x, r.y, r.width, r.height);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            pass.redrawn += uint64_t(r.width) * uint64_t(r.height);
        }
        release_units();
    }
    // Recorded even when nothing was redrawn, since a change may lie wholly off the store. The
    // Displays prepare reads this record.
    store.drawn = {s.physical_sha256, physical, u};
}

void ScenePipeline::prepare(norve_gpu::PrimitiveStorage& storage, const Displays& d, const norve_gpu::Viewport& viewport) {
    // Cleared first, so that an early return leaves draw() with nothing to do instead of last
    // frame's areas.
    meter_scissors_.clear();
    displays_bounds_ = {};
    scope_scissor_.reset();
    const Pass& lit = passes_[2];
    if (!ready() || d.scene == nullptr || !lit.store || lit.store->drawn.key != d.scene->physical_sha256 ||
        !reflections_ || !thumbs_ || !textures_.contains(d.scene->physical_sha256))
        return;
    const Store& store = *lit.store;
    // Starting from the uniform the lit store was drawn with keeps the meters aligned with it;
    // only the mode and levels differ.
    Uniform u = store.drawn.uniform;
    u.emission.w = static_cast<float>(Mode::Displays);
    for (size_t i = 0; i < METERS; ++i) u.meters[i].state.x = d.levels[i];
    write(passes_[3].buffer, u);
    passes_[3].scenes.insert(d.scene->physical_sha256);
    meter_scissors_ = meter_scissors(u, store.drawn.bounds, store.width, store.height);
    displays_bounds_ = store.drawn.bounds;
    if (d.scope) {
        const auto& b = d.scope->bounds;
        const norve_gpu::Rectangle logical{b[0], b[1], b[2], b[3]};
        scope::Trace(d.scope->trace).prepare(storage, logical, viewport);
        const PixelRect frame{0, 0, static_cast<int32_t>(store.width), static_cast<int32_t>(store.height)};
        // A scope wholly outside the frame leaves scope_scissor_ unset, and draw() then skips the
        // trace.
        const PixelRect r = norve_gpu::snap(norve_gpu::scaled(logical, viewport.scale)).intersection(frame);
        if (!r.empty()) scope_scissor_ = r;
    }
}

// Base replaces the frame, shadow multiplies it and lit adds to it, so the composites must be
// drawn in that order.
void ScenePipeline::draw(const Composite& c) {
    if (!ready() || c.scene == nullptr) return;
    const int p = pass_index(c.uniform.emission.w);
    const Pass& pass = passes_[p];
    if (p == 1) {
        // Without this, a scene whose shadow was never prepared would make bind_scene() throw.
        if (!pass.scenes.contains(c.scene->physical_sha256)) return;
        use(Setup::Shadow);
        bind_scene(*c.scene, pass.buffer);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    } else if (pass.store) {
        copy_store(*pass.store, p == 2 ? Setup::CopyAdd : Setup::Copy);
    }
    release_units();
}

void ScenePipeline::draw(norve_gpu::PrimitiveStorage& storage, const Displays& d) {
    if (!ready() || d.scene == nullptr || (meter_scissors_.empty() && !scope_scissor_)) return;
    const std::string& key = d.scene->physical_sha256;
    set_viewport(displays_bounds_);
    const Pass &base = passes_[0], &shadow = passes_[1], &lit = passes_[2], &displays = passes_[3];
    // The trace belongs beneath shadow and light, so the layers are rebuilt inside its rectangle.
    // Copying the base first wipes what was composited there; otherwise shadow and light would be
    // applied twice.
    if (d.scope && scope_scissor_ && shadow.scenes.contains(key) && base.store && lit.store) {
        const PixelRect& r = *scope_scissor_;
        glScissor(r.x, r.y, r.width, r.height);
        copy_store(*base.store, Setup::Copy);
        scope::Trace(d.scope->trace).draw(storage, r);
        use(Setup::Shadow);
        bind_scene(*d.scene, shadow.buffer);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        copy_store(*lit.store, Setup::CopyAdd);
    }
    if (displays.scenes.contains(key)) {
        use(Setup::MeterLight);
        bind_scene(*d.scene, displays.buffer);
        // The rectangles are disjoint, so each pixel receives the meter light once.
        for (const PixelRect& r : meter_scissors_) {
            glScissor(r.x, r.y, r.width, r.height);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
    release_units();
}

// Reads a store back as tightly packed RGBA: four half floats (8 bytes) per texel for pass 2,
// otherwise four bytes. A 100 x 50 lit store gives 40000 bytes. Shadow and displays have no store
// and give an empty result.
std::vector<uint8_t> ScenePipeline::store_bytes(int pass) const {
    const auto& store = passes_[pass].store;
    if (!store) return {};
    const size_t texel = pass == 2 ? 8 : 4;
    std::vector<uint8_t> out(size_t(store->width) * store->height * texel);
    glBindTexture(GL_TEXTURE_2D, store->texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, pass == 2 ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// The primitive: both variants go to the renderer's one pipeline.
void ScenePrimitive::prepare(norve_gpu::PrimitiveStorage& storage, const norve_gpu::Rectangle& bounds,
                             const norve_gpu::Viewport& viewport) const {
    auto& pipeline = storage.get_or_create<ScenePipeline>();
    if (const auto* c = std::get_if<Composite>(&what_)) pipeline.prepare(*c, bounds, viewport);
    else pipeline.prepare(storage, std::get<Displays>(what_), viewport);
}

// The clip rectangle is unused: composites leave the scissor as they find it, and displays set
// their own.
void ScenePrimitive::draw(norve_gpu::PrimitiveStorage& storage, const norve_gpu::PixelRect&) const {
    auto& pipeline = storage.get_or_create<ScenePipeline>();
    if (const auto* c = std::get_if<Composite>(&what_)) pipeline.draw(*c);
    else pipeline.draw(storage, std::get<Displays>(what_));
}

}  // namespace artwork

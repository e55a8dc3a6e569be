// Headless frames of a crafted scene through the real pipeline and shader: partial redraws
// equal full ones, a displays-only frame over a kept still frame equals a full frame, and
// pixel probes of the shader's light, markers, shadow and meters.
#include "artwork/pipeline.hpp"
#include "fixture.hpp"
#include "reference.hpp"

#include "../norve/gpu/headless.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Frames are drawn at half a pixel per point: 864 x 476 points become 432 x 238 pixels. Probe
// positions are written in points and have to be multiplied by SCALE before they index a pixel.
constexpr float SCALE = 0.5f;
constexpr uint32_t WIDTH = 432, HEIGHT = 238;
constexpr uint32_t KNOB = 5;
const std::array<float, 2> KNOB_CENTRE{200, 200};

// The scene: a base of radiance 0.25, a shadow of 1 (0.5 right of x = 600), knob
// reflections that are dark on layer 0 and 0.5 on layer 1, and a meter response bright only
// near its bar.
struct Scene {
    std::vector<uint8_t> package;
    artwork::Scene scene;

    Scene() {
        fixture::Payload p;
        artwork::Scene s;
        s.view = "amp";
        s.physical_sha256 = std::string(64, 'a');
        s.source_sha256 = artwork::source_fingerprint();
        s.steps = 2;
        s.base = p.image(864, 476, 1, 1, fixture::grey(128, 15));
        s.shadow = p.image(864, 476, 1, 1, [](uint32_t, float u, float) {
            return u * 864 < 600 ? fixture::grey(256, 16) : fixture::grey(256, 15);
        });
        // One knob family with two steps fills layers 0 and 1, for values 0.5 and 1, and the meter
        // family follows on layer 2. The bright patch there spans the middle half of the width and
        // a fifth of the height.
        s.reflections = p.image(32, 32, 3, 1, [](uint32_t layer, float u, float v) {
            if (layer == 1) return fixture::grey(256, 15);
            if (layer == 2 && std::fabs(u - 0.5f) < 0.25f && std::fabs(v - 0.5f) < 0.1f) return fixture::grey(256, 16);
            return 0u;
        });
        // A thumb without radiance or coverage that casts no shadow.
        s.thumbs = p.image(41, 31, 3, 1, [](uint32_t layer, float, float) { return layer == 1 ? fixture::grey(256, 16) : 0u; });
        s.thumb = {21, 11};
        s.thumb_sprite = {41, 31};
        s.radii = {26};
        s.meter_sizes = {{16, 6.5187f}};
        package = fixture::package(fixture::header({s}), p.bytes);
        scene = std::get<std::vector<artwork::Scene>>(artwork::parse(package))[0];
    }
};

struct Faces {
    float value = 0.5f;
    float glow = 1;
};

layout::ViewGeometry geometry() {
    layout::ViewGeometry g;
    g.marker = layout::MARKER;
    g.knobs = {{KNOB, KNOB_CENTRE, 26, true}, {6, {400, 200}, 20, false}};
    g.sliders = {{{400, 300, 120, 22}, 304}};
    g.meters = {{{700, 100, 16, 86.916f}, 0, false}, {{740, 100, 16, 86.916f}, 3, true}};
    return g;
}

artwork::Uniform uniform(const artwork::Scene& s, Faces f) {
    // Only KNOB follows f.value; the other knob stays at 0.2, so a change of value between two
    // frames touches one knob. The glow applies to both.
    return artwork::uniform(
        s, geometry(), [&](uint32_t id, bool) { return widgets::KnobFace{std::nullopt, id == KNOB ? f.value : 0.2f, f.glow, false}; },
        [](uint32_t) { return artwork::SliderFace{true, 0.3f}; });
}

using Primitive = std::shared_ptr<const artwork::ScenePrimitive>;

std::vector<Primitive> layers(const artwork::Scene& s, const artwork::Uniform& u) {
    std::vector<Primitive> out;
    for (auto mode : {artwork::Mode::Base, artwork::Mode::Shadow, artwork::Mode::Lit})
        out.push_back(artwork::scene_program(s, u, mode).primitive);
    return out;
}

Primitive displays(const artwork::Scene& s, std::array<float, 4> levels) {
    return artwork::displays_program({&s, levels, std::nullopt}).primitive;
}

struct Rig {
    // Declared before gpu, so the package bytes handed to the pipeline are destroyed after the
    // renderer.
    Scene scene;
    gpu_test::Headless gpu;
    // False when no headless context could be opened. The constructor creates the pipeline only
    // when this is true, so each test with a Rig checks it before calling frame() or pipeline().
    bool opened = false;

    Rig() {
        opened = gpu.open(WIDTH, HEIGHT);
        if (opened) gpu.renderer->storage().get_or_create<artwork::ScenePipeline>(artwork::Bytes(scene.package));
    }
    artwork::ScenePipeline& pipeline() { return *gpu.renderer->storage().get<artwork::ScenePipeline>(); }
    // A fresh pipeline: nothing stored, nothing uploaded.
    void forget() {
        // Clearing the storage destroys the pipeline, and OpenGL objects can only be deleted while
        // their context is current.
        gpu.context->make_current();
        gpu.renderer->storage().clear();
        gpu.renderer->storage().get_or_create<artwork::ScenePipeline>(artwork::Bytes(scene.package));
    }
    // With keep set, no clear colour is passed and the primitives go over the pixels of the
    // previous frame; otherwise the target is first cleared to a fixed colour. After the call
    // gpu.pixels holds the result.
    void frame(const std::vector<Primitive>& primitives, bool keep = false) {
        gpu.begin(SCALE);
        for (const auto& p : primitives) gpu.renderer->draw_primitive({0, 0, 864, 476}, p);
        gpu.render(keep ? std::nullopt : std::optional<norve_gpu::Color>(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1}));
    }
};

float half_to_float(uint16_t h) {
    // A half has a sign, 5 exponent bits and 10 mantissa bits. Exponent 0 means a subnormal, m *
    // 2^-24; otherwise the implicit bit adds 1024, so 0x3800 has e = 14 and m = 0 and gives 1024 *
    // 2^-11 = 0.5. The input must be finite.
    const int e = (h >> 10) & 31, m = h & 1023;
    const float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m + 1024), e - 25);
    return (h & 0x8000) ? -v : v;
}

// The lit store's red at a logical point.
float lit_red(const std::vector<uint8_t>& store, float x, float y) {
    // Each pixel takes 8 bytes, four half floats with red first. Point (200, 265) falls in pixel
    // (100, 132), so its offset is (132 * 432 + 100) * 8 = 456992.
    const size_t i = (size_t(y * SCALE) * WIDTH + size_t(x * SCALE)) * 8;
    uint16_t h;
    std::memcpy(&h, store.data() + i, 2);
    return half_to_float(h);
}

uint8_t srgb_byte(float linear) {
    // The sRGB encoding, for linear input in 0..1: 0.2 encodes to about 0.4845, which rounds to
    // byte 124.
    const float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(s * 255));
}

TEST(ArtworkFrames, PartialRedrawEqualsFullRedraw) {
    Rig r;
    if (!r.opened) return;
    r.frame(layers(r.scene.scene, uniform(r.scene.scene, {0.3f, 1})));
    const auto turned = uniform(r.scene.scene, {0.8f, 1});
    r.frame(layers(r.scene.scene, turned));
    const uint64_t area = uint64_t(WIDTH) * HEIGHT;
    EXPECT_GT(r.pipeline().redrawn(0), 0u);
    // Turning one knob must redraw less than a quarter of the base store. The lit store gets a
    // looser bound, because a knob's reflection reaches well beyond the knob: the shader probes
    // find it 2.5 radii out.
    EXPECT_LT(r.pipeline().redrawn(0), area / 4);
    EXPECT_LT(r.pipeline().redrawn(2), area);
    const auto base = r.pipeline().store_bytes(0), lit = r.pipeline().store_bytes(2);
    const auto partial_frame = r.gpu.pixels;

    r.forget();
    r.frame(layers(r.scene.scene, turned));
    // A new pipeline has nothing to reuse, so this frame covers the whole area and serves as the
    // reference for the partial one.
    EXPECT_EQ(r.pipeline().redrawn(0), area);
    EXPECT_TRUE(r.pipeline().store_bytes(0) == base);
    EXPECT_TRUE(r.pipeline().store_bytes(2) == lit);
    EXPECT_TRUE(r.gpu.pixels == partial_frame);
}

TEST(ArtworkFrames, DisplaysOverAKeptStillFrameEqualTheFullFrame) {
    Rig r;
    if (!r.opened) return;
    const std::array<float, 4> levels{0.5f, 0.8f, 0, 0};
    auto all = layers(r.scene.scene, uniform(r.scene.scene, {}));
    all.push_back(displays(r.scene.scene, levels));
    r.frame(all);
    const auto full = r.gpu.pixels;

    r.frame(layers(r.scene.scene, uniform(r.scene.scene, {})));
    EXPECT_FALSE(r.gpu.pixels == full);  // the meters are lit only in the full frame
    r.frame({displays(r.scene.scene, levels)}, true);
    EXPECT_TRUE(r.gpu.pixels == full);
}

TEST(ArtworkFrames, DisplaysBeforeAnyLitCompositeDrawNothing) {
    Rig r;
    if (!r.opened) return;
    r.frame({});
    const auto empty = r.gpu.pixels;
    r.frame({displays(r.scene.scene, {1, 1, 1, 1})});
    EXPECT_TRUE(r.gpu.pixels == empty);
}

TEST(ArtworkFrames, ShaderProbes) {
    Rig r;
    if (!r.opened) return;
    const float below = KNOB_CENTRE[1] + 2.5f * 26;  // in the ring's gap, far from its halo
    // Radiance x is shown as x / (1 + x), so the base of 0.25 becomes 0.2. The lit store holds the
    // added light as a difference of such values: at value 1 that is 0.75 / 1.75 - 0.2, about
    // 0.2286.
    const float base = 0.25f, shaded = base / (1 + base);
    struct Case { const char* name; float value; float expected; };
    const Case cases[] = {
        // Value 0 casts no reflection and lights no ring.
        {"value 0", 0, 0},
        // Value 1 is the last reflection layer at full strength: 0.5 added to the panel.
        {"value 1", 1, (base + 0.5f) / (1 + base + 0.5f) - shaded},
        // Halfway with two steps: the first layer, which is dark.
        {"value 0.5", 0.5f, 0},
    };
    for (const auto& c : cases) {
        r.frame(layers(r.scene.scene, uniform(r.scene.scene, {c.value, 1})));
        const auto lit = r.pipeline().store_bytes(2);
        EXPECT_NEAR(lit_red(lit, KNOB_CENTRE[0], below), c.expected, 0.002f) << c.name;
        // The ring's middle at its start lights only when the value is above 0.
        const float a = 3.9269907f, rr = 26 * 1.22f;
        // Angles run counterclockwise from the right while y grows downward, hence the minus
        // before the sine. At 225 degrees and radius 31.72 this is the lower left point (177.6,
        // 222.4).
        const float ring = lit_red(lit, KNOB_CENTRE[0] + rr * std::cos(a), KNOB_CENTRE[1] - rr * std::sin(a));
        EXPECT_EQ(ring > 0.1f, c.value > 0) << c.name << " ring " << ring;
    }

    // A disabled knob shows its marker as the darkened metal: radiance x 0.55.
    r.frame(layers(r.scene.scene, uniform(r.scene.scene, {0.5f, 0})));
    const auto base_store = r.pipeline().store_bytes(0);
    const float mx = KNOB_CENTRE[0], my = KNOB_CENTRE[1] - 0.77f * 26;  // value 0.5 points up
    const uint8_t* marker = base_store.data() + (size_t(my * SCALE) * WIDTH + size_t(mx * SCALE)) * 4;
    const float dark = base * 0.55f;
    EXPECT_NEAR(marker[0], srgb_byte(dark / (1 + dark)), 1);
    const uint8_t* panel = base_store.data() + (size_t(100 * SCALE) * WIDTH + size_t(100 * SCALE)) * 4;
    EXPECT_NEAR(panel[0], srgb_byte(shaded), 1);

    // The shadow layer halves the frame right of x = 600, and the lit layer adds nothing there.
    const gpu_test::Rgba left = r.gpu.at(uint32_t(550 * SCALE), uint32_t(400 * SCALE));
    const gpu_test::Rgba right = r.gpu.at(uint32_t(650 * SCALE), uint32_t(400 * SCALE));
    EXPECT_NEAR(left.r, srgb_byte(shaded), 1);
    // The shadow multiplies the tone-mapped value, so the expected linear result is 0.2 * 0.5 =
    // 0.1 and not the tone map of half the radiance, 0.125 / 1.125.
    EXPECT_NEAR(right.r, srgb_byte(shaded * 0.5f), 1);
}

TEST(ArtworkFrames, MeterAtHalfLightsTheLowerFiveBars) {
    Rig r;
    if (!r.opened) return;
    r.frame(layers(r.scene.scene, uniform(r.scene.scene, {})));
    const auto still = r.gpu.pixels;
    auto still_at = [&](uint32_t x, uint32_t y) { return int(still[(size_t(y) * WIDTH + x) * 4 + 2]); };
    r.frame({displays(r.scene.scene, {0.5f, 0, 0, 0})}, true);
    const float pitch = 86.916f / 10;
    for (int b = 0; b < 10; ++b) {
        // Bars count from the bottom: bar 0 has its centre at 100 + 86.916 - 4.3458 = 182.57
        // points, pixel row 91. Level 0.5 lights bars 0 to 4, seen in blue because meter 0 is an
        // input.
        const auto x = uint32_t((700 + 8) * SCALE), y = uint32_t((100 + 86.916f - pitch * (b + 0.5f)) * SCALE);
        const int blue = r.gpu.at(x, y).b;
        EXPECT_EQ(blue > still_at(x, y) + 20, b < 5) << "bar " << b << ": " << blue;
    }
}

// The shader's helpers on the GPU against the C++ reference: each column of a 64 x 4
// float target evaluates one input, each row one helper.
constexpr const char* PROBE_MAIN = R"(
vec2 probe_point(float i) { return vec2(cos(i * 0.41), -sin(i * 0.41)) * (20.0 + mod(i, 7.0) * 3.0); }
void main() {
    float i = floor(gl_FragCoord.x);
    int row = int(gl_FragCoord.y);
    vec2 p = probe_point(i);
    vec2 o = normalize(p);
    if (row == 0) {
        vec2 n = nearest_on_arc(p, 30.0, 3.9269907, mod(i, 5.0) / 4.0 * 4.712389);
        fragment = vec4(n, distance(p, n), 0.0);
    } else if (row == 1) {
        fragment = vec4(reflection_uv(p / 26.0), display(vec3(i * 0.25)).x, 0.0);
    } else if (row == 2) {
        fragment = vec4(divot_paint(o, fract(i * 0.13), 0.4), 0.0);
    } else {
        fragment = vec4(chamfer(vec3(0.3, 0.2, 0.1), 2.77, mod(i, 13.0) * 0.5, o, fract(i * 0.29), 1.0), 0.0);
    }
}
)";

TEST(ArtworkFrames, ShaderHelpersEqualTheReference) {
    gpu_test::Headless gpu;
    if (!gpu.open(64, 4)) return;
    const std::string source = artwork::scene_shader_source();
    const std::string vertex = "#define SCENE_VERTEX 1\n" + source;
    // The same source serves both stages and the define in front selects the part. PROBE_MAIN
    // brings its own main(), so it is appended after the helpers it calls.
    const std::string fragment = "#define SCENE_PROBE 1\n" + source + PROBE_MAIN;
    std::string error;
    const GLuint program = norve_gpu::build_program(vertex.c_str(), fragment.c_str(), error);
    ASSERT_NE(program, 0u) << error;

    artwork::Uniform u{};
    u.polar = {0.86f, 1.28f, 0.125f, 0.875f};
    u.extent = {4, 5.656854f, 0, 0};
    GLuint buffer = 0, texture = 0, framebuffer = 0, vao = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(u), &u, GL_STATIC_DRAW);
    // The block and the buffer meet at binding point 2, so this number and the one in
    // glBindBufferBase have to agree.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Controls"), 2);
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, buffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Float texels keep negative and large results unclamped, such as arc points near -30.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 64, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // A core profile context draws only with a vertex array bound, even though the three vertices
    // use no buffer.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // Blending, the scissor or sRGB encoding left on from setup would change the numbers read
    // back.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, 64, 4);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<float> got(64 * 4 * 4);
    // glReadPixels starts with the bottom row, as gl_FragCoord.y does, so row n of the result is
    // the branch for row n in PROBE_MAIN.
    glReadPixels(0, 0, 64, 4, GL_RGBA, GL_FLOAT, got.data());
    auto at = [&](int row, int i, int c) { return got[(size_t(row) * 64 + size_t(i)) * 4 + size_t(c)]; };

    for (int i = 0; i < 64; ++i) {
        const float fi = float(i);
        // This has to repeat probe_point() in PROBE_MAIN. The radii run from 20 to 38 and so fall
        // on both sides of the arc's radius of 30.
        const float radius = 20 + std::fmod(fi, 7.0f) * 3;
        const reference::V2 p{std::cos(fi * 0.41f) * radius, -std::sin(fi * 0.41f) * radius};
        const reference::V2 o{p[0] / radius, p[1] / radius};
        // The sweep cycles through 0, 1/4, 1/2, 3/4 and all of 270 degrees, so the empty arc is
        // covered too: i = 5 gives 0.
        const auto n = reference::nearest_on_arc(p, 30, 3.9269907f, std::fmod(fi, 5.0f) / 4 * 4.712389f);
        EXPECT_NEAR(at(0, i, 0), n[0], 2e-3f) << "nearest point " << i;
        EXPECT_NEAR(at(0, i, 1), n[1], 2e-3f) << "nearest point " << i;
        EXPECT_NEAR(at(0, i, 2), reference::distance(p, n), 2e-3f) << "arc distance " << i;
        const auto r = reference::reflection_uv({p[0] / 26, p[1] / 26}, 0.86f, 1.28f, 0.125f, 0.875f, 5.656854f);
        if (std::fabs(r[0]) < 0.49f) {  // the seam may fall on either side
            EXPECT_NEAR(at(1, i, 0), r[0], 1e-4f) << "reflection u " << i;
        }
        EXPECT_NEAR(at(1, i, 1), r[1], 1e-4f) << "reflection v " << i;
        EXPECT_NEAR(at(1, i, 2), reference::display(fi * 0.25f), 1e-5f) << "tone map " << i;
        const auto d = reference::divot_paint(o, fi * 0.13f - std::floor(fi * 0.13f), 0.4f);
        const auto c = reference::chamfer({0.3f, 0.2f, 0.1f}, 2.77f, std::fmod(fi, 13.0f) * 0.5f, o,
                                          fi * 0.29f - std::floor(fi * 0.29f), 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(at(2, i, k), d[size_t(k)], 1e-5f) << "divot " << i;
            EXPECT_NEAR(at(3, i, k), c[size_t(k)], 1e-5f) << "chamfer " << i;
        }
    }
    // The objects are released by hand while gpu and its context still exist.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

}  // namespace

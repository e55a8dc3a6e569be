// The scene's GPU side. One ScenePipeline per renderer (kept in its primitive storage)
// owns everything: the compositor and copy programs, the six blend setups they run with,
// one sampler, the scene textures (RGB9E5, one mip per package level; base and shadow per
// scene, the shared reflection library and thumb sprite once), a uniform buffer per pass
// and the offscreen stores in which the base layer (frame format) and the lit layer
// (RGBA16F) are kept between frames.
//
// A frame prepares the base, shadow and lit composites and then the displays, in that
// order, before the frame pass; each store is redrawn only where its uniform changed:
// stale() compares the new uniform with the one the store was drawn with and returns the
// pixel rectangles to redraw (the whole store when anything but knob states and sliders
// changed). In the frame pass the base store is copied in, the widgets are drawn, the
// shadow is multiplied over them and the lit store is added. The displays (the meters'
// light and the scope area) then read the lit store's uniform of the same frame and draw
// only inside their merged scissor rectangles, so a displays-only frame over a kept still
// frame equals a full frame. Editor thread only; every call needs the renderer's context.
#pragma once

#include "artwork/backdrop.hpp"

#include "norve/gpu/gl.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace artwork {

using Physical = std::array<float, 4>;  // x, y, width, height in physical pixels

// The pass of a composite layer by its mode: 0 base, 1 shadow, 2 lit.
int pass_index(float mode);

// Mip levels of base and shadow and of the thumbs for a scale factor: log2 of the bake's
// texels per point over the scale, never below 0.
Vec4 mip_levels(const Scene& scene, float scale);

// A logical rectangle of the view as a pixel rectangle of a store, over the view's physical
// bounds, widened by a pixel on each side and clamped to the store; empty when nothing is left.
norve_gpu::PixelRect store_pixels(const std::array<float, 4>& logical, const Physical& bounds, uint32_t width,
                                  uint32_t height);

// What a store last held.
struct Drawn {
    std::optional<std::string> key;  // the scene's physical_sha256; none when never drawn
    Physical bounds{};
    Uniform uniform{};
};

// The rectangles of a store to redraw for a new uniform; empty when nothing changed.
std::vector<norve_gpu::PixelRect> stale(const Drawn& drawn, const std::string& key, const Physical& bounds,
                                        const Uniform& uniform, int pass, uint32_t width, uint32_t height);

// Pairwise disjoint rectangles covering the given ones: every overlapping pair is merged
// into its bounding rectangle until none overlaps (touching edges do not overlap).
std::vector<norve_gpu::PixelRect> merge_overlapping(std::vector<norve_gpu::PixelRect> rects);

// The meters' scissors: each live meter widened by its reflection reach plus 4 points.
std::vector<norve_gpu::PixelRect> meter_scissors(const Uniform& uniform, const Physical& bounds, uint32_t width,
                                                 uint32_t height);

// The GLSL text of the compositor, embedded at build time.
const char* scene_shader_source();

class ScenePipeline {
public:
    // Levels are read from `package`, the bytes the scenes were parsed from.
    explicit ScenePipeline(Bytes package = embedded_package());
    ~ScenePipeline();
    ScenePipeline(const ScenePipeline&) = delete;
    ScenePipeline& operator=(const ScenePipeline&) = delete;

    bool ready() const { return compositor_ != 0 && copy_ != 0; }

    void prepare(const Composite& composite, const norve_gpu::Rectangle& bounds, const norve_gpu::Viewport& viewport);
    void prepare(norve_gpu::PrimitiveStorage& storage, const Displays& displays, const norve_gpu::Viewport& viewport);
    void draw(const Composite& composite);
    void draw(norve_gpu::PrimitiveStorage& storage, const Displays& displays);

    // A store's pixels as stored (RGBA8 for the base store, RGBA16F for the lit store);
    // empty when the pass has none. For tests and tools that compare stores.
    std::vector<uint8_t> store_bytes(int pass) const;
    // How many pixels the last prepare of each pass redrew.
    uint64_t redrawn(int pass) const { return passes_[pass].redrawn; }

private:
    struct Textures {
        GLuint base = 0, shadow = 0;
    };
    struct Store {
        GLuint texture = 0, framebuffer = 0;
        uint32_t width = 0, height = 0;
        Drawn drawn;
    };
    struct Pass {
        GLuint buffer = 0;               // "Product controls", 1,584 bytes
        std::set<std::string> scenes;    // scenes this pass has resources bound for
        std::optional<Store> store;      // base and lit passes only
        uint64_t redrawn = 0;
    };
    enum class Blend { Replace, Add, Multiply };
    enum class Setup { MeterLight, BaseStore, LitStore, Shadow, Copy, CopyAdd };

    GLuint upload(const Image& image, uint64_t data_start, bool array);
    void ensure_textures(const Scene& scene);
    void bind_scene(const Scene& scene, GLuint buffer);
    void release_units();  // leaves units, samplers and program as the renderer expects them
    void use(Setup setup);
    void copy_store(const Store& store, Setup setup);
    Store make_store(int pass, uint32_t width, uint32_t height);
    void drop(Store& store);

    Bytes package_;
    bool clip_control_ = false;

    GLuint compositor_ = 0, copy_ = 0, vao_ = 0, sampler_ = 0;
    GLuint reflections_ = 0, thumbs_ = 0;
    std::map<std::string, Textures> textures_;
    Pass passes_[4];  // base, shadow, lit, displays
    std::vector<norve_gpu::PixelRect> meter_scissors_;
    Physical displays_bounds_{};
    std::optional<norve_gpu::PixelRect> scope_scissor_;
};

}  // namespace artwork

// The renderer: the toolkit's painter for the GPU. It records what widgets paint during a
// frame (quads, text, path drawings, pictures, custom primitives) in logical points and
// renders it into a Frame.
//
// Recording keeps stacks of translations, clips and layers. A layer covers the current clip
// and is drawn after everything of the layers started before it, so an overlay (an open
// menu) lies above siblings painted after it. Inside a layer everything keeps painter's
// order: nothing is regrouped by type; only neighbours of one kind under one clip (and, for
// sprites, from one texture) share a draw call. Every quad and every sprite of a frame is
// uploaded once; path drawings unchanged since the last frame keep their images
// (path_cache.hpp), pictures with an id their textures.
//
// Rendering runs in two phases: every custom primitive's prepare (in draw order), then one
// pass over the frame. The zoom (Viewport::scale) is applied only here, where logical points
// become physical pixels. All calls come from the thread whose context is current.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "norve/gpu/frame.hpp"
#include "norve/gpu/glyph_atlas.hpp"
#include "norve/gpu/path_cache.hpp"
#include "norve/gpu/primitive.hpp"
#include "norve/gpu/quad.hpp"
#include "norve/gpu/sprite.hpp"
#include "norve/gui/painter.hpp"

namespace norve_gpu {

class Renderer final : public norve_gui::Painter {
public:
    // Compiles the pipelines under the current context; null with the reason on failure.
    static std::unique_ptr<Renderer> create(std::string& error);
    ~Renderer() override;

    // Starts recording a frame of this viewport: one base layer covering it.
    void begin(const Viewport& viewport);
    const Viewport& viewport() const { return viewport_; }

    void fill_quad(const Quad& quad, Color background) override;
    void fill_paragraph(const norve_gui::text::Paragraph& paragraph, Point position, Color color) override;
    void draw_image(const std::shared_ptr<const norve_gui::ImageData>& image, const Rectangle& bounds) override;
    void draw_primitive(const Rectangle& bounds, const std::shared_ptr<const norve_gui::Primitive>& primitive) override;
    void draw_geometry(const norve_gui::path::Geometry& geometry, Point position) override;
    void push_clip(const Rectangle& bounds) override;
    void pop_clip() override;
    void push_layer() override;
    void pop_layer() override;
    void push_translation(Vector translation) override;
    void pop_translation() override;

    // Renders what was recorded into `target` (resized to the viewport), first clearing it
    // to `clear` (sRGB) when given; without it the frame keeps what it held and the new
    // drawing goes on top (a kept still frame under live parts).
    void render(Frame& target, std::optional<Color> clear);

    PrimitiveStorage& storage() { return storage_; }
    const PathCache& path_cache() const { return paths_; }
    bool clip_control() const { return clip_control_; }

private:
    Renderer() = default;

    struct QuadRun {
        size_t first = 0, count = 0;
        bool joins(const QuadRun& next) const { return first + count == next.first; }
    };
    struct SpriteRun {
        GLuint texture = 0;
        size_t first = 0, count = 0;
        bool joins(const SpriteRun& next) const { return texture == next.texture && first + count == next.first; }
    };
    struct PrimitiveDraw { Rectangle logical; std::shared_ptr<const Primitive> primitive; };
    using What = std::variant<QuadRun, SpriteRun, PrimitiveDraw>;
    struct Command {
        PixelRect scissor;
        What what;
    };
    struct Layer { std::vector<Command> commands; };
    struct Picture { GLuint texture = 0; bool used = false; };

    void push_command(What what);
    template <class Run>
    void extend_run(Run run);
    void add_sprite(GLuint texture, const SpriteInstance& sprite);
    void apply_frame_state(const Frame& target);
    GLuint picture_texture(const norve_gui::ImageData& image);

    Viewport viewport_;
    std::vector<Layer> layers_;
    std::vector<size_t> layer_stack_;
    std::vector<PixelRect> clip_stack_;
    std::vector<Vector> translation_stack_;
    Vector translation_;
    std::vector<QuadInstance> quads_;
    std::vector<SpriteInstance> sprites_;

    std::unique_ptr<QuadPipeline> quad_pipeline_;
    std::unique_ptr<SpritePipeline> sprite_pipeline_;
    std::unique_ptr<GlyphAtlas> atlas_;
    PathCache paths_;
    std::unordered_map<uint64_t, Picture> pictures_;  // by ImageData::id, kept while drawn
    std::vector<GLuint> frame_pictures_;               // pictures without an id, this frame only
    bool clip_control_ = false;
    PrimitiveStorage storage_;
};

}  // namespace norve_gpu

// The renderer: records what the toolkit paints during a frame (quads, path drawings,
// custom primitives, and later text) in logical points, and renders it into a Frame.
//
// Recording keeps a stack of translations and clips and a stack of layers. A layer is a
// clip of its own whose contents are drawn after everything of the layers started before
// it, so an overlay (an open menu) covers siblings that are painted after it. Inside a
// layer, everything keeps painter's order: nothing is regrouped by type; only neighbours
// of one kind under one clip share a draw call.
//
// Rendering runs in two phases: every custom primitive's prepare (in draw order), then
// one pass over the frame. The zoom (Viewport::scale) is applied only here, when logical
// points become physical pixels. All calls come from the thread whose context is current.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norve/gpu/frame.hpp"
#include "norve/gpu/path.hpp"
#include "norve/gpu/primitive.hpp"
#include "norve/gpu/quad.hpp"
#include "norve/gpu/sprite.hpp"

namespace norve_gpu {

class Renderer {
public:
    // Compiles the pipelines under the current context; null with the reason on failure.
    static std::unique_ptr<Renderer> create(std::string& error);
    ~Renderer();

    // Starts recording a frame of this viewport: one base layer covering it.
    void begin(const Viewport& viewport);
    const Viewport& viewport() const { return viewport_; }

    void fill_quad(const Quad& quad);
    // Draws the geometry with its top-left corner at `at`.
    void draw_geometry(const Geometry& geometry, Point at);
    void draw_primitive(const Rect& bounds, std::shared_ptr<Primitive> primitive);

    void start_layer(const Rect& bounds);
    void end_layer();
    void push_clip(const Rect& bounds);
    void pop_clip();
    void push_translation(Point offset);
    void pop_translation();
    Point translation() const { return translation_; }
    // The current clip in logical points of the current translation.
    Rect clip_bounds() const;

    // Renders what was recorded into `target` (resized to the viewport), first clearing it
    // to `clear` (sRGB) when given; without it the frame keeps what it held and the new
    // drawing goes on top (a kept still frame under live parts).
    void render(Frame& target, std::optional<Color> clear);

    PrimitiveStorage& storage() { return storage_; }
    bool clip_control() const { return clip_control_; }

private:
    Renderer() = default;

    struct QuadRun { size_t first = 0, count = 0; };
    struct ImageDraw { PathImage image; };
    struct PrimitiveDraw { Rect logical; Rect physical; std::shared_ptr<Primitive> primitive; };
    struct Command {
        PixelRect scissor;
        std::variant<QuadRun, ImageDraw, PrimitiveDraw> what;
    };
    struct Layer { std::vector<Command> commands; };

    Command& push_command(std::variant<QuadRun, ImageDraw, PrimitiveDraw> what);
    void apply_frame_state(const Frame& target);
    void draw_image(const PathImage& image);

    Viewport viewport_;
    std::vector<Layer> layers_;
    std::vector<size_t> layer_stack_;
    std::vector<PixelRect> clip_stack_;
    std::vector<Point> translation_stack_;
    Point translation_;
    std::vector<QuadInstance> quads_;

    std::unique_ptr<QuadPipeline> quad_pipeline_;
    std::unique_ptr<SpritePipeline> sprite_pipeline_;
    GLuint image_texture_ = 0;
    bool clip_control_ = false;
    PrimitiveStorage storage_;
};

}  // namespace norve_gpu

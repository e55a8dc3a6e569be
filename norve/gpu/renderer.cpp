/*
 * Records paint calls as instance data plus commands, then replays the commands with GL. The fill
 * and draw calls append to quads_ or sprites_, shared by the whole frame, and leave a command in
 * the current layer that refers to them by index range. The clip, layer and translation stacks
 * matter only while recording, since each command carries its own scissor. begin has to come
 * before any recording, because it gives the stacks their base entries, and before each render,
 * because the end of render deletes textures that recorded commands may still name.
 */
#include "norve/gpu/renderer.hpp"

#include <cmath>

namespace norve_gpu {

namespace {

// The sRGB decoding curve for values from 0 to 1, here for the clear colour: 0.5 becomes about
// 0.214.
float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

// Each pipeline reports failure by filling `error`; returning null then destroys the half-built
// renderer, whose destructor copes because its texture containers are still empty.
std::unique_ptr<Renderer> Renderer::create(std::string& error) {
    std::unique_ptr<Renderer> renderer(new Renderer());
    renderer->quad_pipeline_ = std::make_unique<QuadPipeline>(error);
    if (!error.empty()) return nullptr;
    renderer->sprite_pipeline_ = std::make_unique<SpritePipeline>(error);
    if (!error.empty()) return nullptr;
    renderer->atlas_ = std::make_unique<GlyphAtlas>();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // glClipControl is core OpenGL from 4.5 on, so 4.4 gives false and 4.5 or 5.0 true. When
    // false, the vertex shaders flip y instead.
    renderer->clip_control_ = major > 4 || (major == 4 && minor >= 5);
    return renderer;
}

Renderer::~Renderer() {
    storage_.clear();  // primitives' pipelines go while the context is still current
    for (auto& [id, picture] : pictures_) glDeleteTextures(1, &picture.texture);
    // Holds something only when a frame was recorded but not rendered, as render empties it.
    for (GLuint texture : frame_pictures_) glDeleteTextures(1, &texture);
}

void Renderer::begin(const Viewport& viewport) {
    viewport_ = viewport;
    layers_.assign(1, Layer{});
    // The stack holds indices into layers_, not pointers, because push_layer may reallocate that
    // vector.
    layer_stack_.assign(1, 0);
    PixelRect all{0, 0, static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height)};
    clip_stack_.assign(1, all);
    translation_stack_.clear();
    translation_ = {};
    quads_.clear();
    sprites_.clear();
    // picture_texture sets the mark again for each picture drawn; render deletes the textures
    // still unmarked at its end.
    for (auto& [id, picture] : pictures_) picture.used = false;
    atlas_->begin_frame();
}

void Renderer::push_command(What what) {
    // The clip is copied into the command, so later pushes and pops do not affect what is already
    // recorded.
    layers_[layer_stack_.back()].commands.push_back(Command{clip_stack_.back(), std::move(what)});
}

// A new run joins the last command when that is a run it continues under the same clip;
// otherwise it becomes a command of its own.
template <class Run>
void Renderer::extend_run(Run run) {
    auto& commands = layers_[layer_stack_.back()].commands;
    // Only the last command is looked at: joining an earlier one would move the new item below
    // whatever was painted in between.
    if (!commands.empty() && commands.back().scissor == clip_stack_.back()) {
        // Indices run across layers, so neighbours in one layer may not be contiguous. With quads
        // 0 to 2 in the base layer and quad 3 in an overlay, quad 4 back in the base layer fails 0
        // + 3 == 4 and starts a new command.
        if (auto* last = std::get_if<Run>(&commands.back().what); last && last->joins(run)) {
            last->count += run.count;
            return;
        }
    }
    push_command(run);
}

void Renderer::add_sprite(GLuint texture, const SpriteInstance& sprite) {
    sprites_.push_back(sprite);
    extend_run(SpriteRun{texture, sprites_.size() - 1, 1});
}

void Renderer::fill_quad(const Quad& quad, Color background) {
    if (clip_stack_.back().empty()) return;
    quads_.push_back(quad_instance(quad, background, translation_, viewport_.scale));
    extend_run(QuadRun{quads_.size() - 1, 1});
}

void Renderer::fill_paragraph(const norve_gui::text::Paragraph& paragraph, Point position, Color color) {
    if (clip_stack_.back().empty() || color.a <= 0) return;
    const float scale = viewport_.scale;
    // Glyphs are rasterised at their physical size, so zooming asks the atlas for other masks
    // instead of stretching the old ones.
    const float pixel_size = paragraph.source().size * scale;
    const float left = (position.x + translation_.x) * scale, top = (position.y + translation_.y) * scale;
    for (const norve_gui::text::Glyph& g : paragraph.glyphs()) {
        const GlyphAtlas::Entry* entry = atlas_->glyph(g.font, g.id, pixel_size);
        if (entry == nullptr || entry->width == 0) continue;
        // Pen positions snap to whole pixels: the masks are drawn texel for pixel.
        auto pen_x = static_cast<int32_t>(std::lround(left + g.x * scale));
        // Each glyph is rounded from the unrounded paragraph origin, so rounding errors do not add
        // up along a line. With top 10.4, g.y 3.3 and scale 1.5 the pen lands on 15.35, so row 15.
        auto pen_y = static_cast<int32_t>(std::lround(top + g.y * scale));
        // y grows downwards while entry->top counts up from the pen: a pen at row 20 with top 12
        // puts the mask's first row at 8.
        PixelRect target{pen_x + entry->left, pen_y - entry->top, entry->width, entry->height};
        add_sprite(atlas_->texture(), sprite(target, entry->x, entry->y, SpriteKind::Mask, color));
    }
}

// The size check matters because the upload reads exactly width x height x 4 bytes. Returning
// before picture_texture also leaves a fully clipped picture unmarked, so its texture is released
// at the end of render.
void Renderer::draw_image(const std::shared_ptr<const norve_gui::ImageData>& image, const Rectangle& bounds) {
    if (clip_stack_.back().empty() || image == nullptr || image->width == 0 || image->height == 0 ||
        image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)
        return;
    PixelRect target = snap(scaled(bounds + translation_, viewport_.scale));
    if (target.empty()) return;
    add_sprite(picture_texture(*image), sprite(target, 0, 0, SpriteKind::Picture));
}

void Renderer::draw_primitive(const Rectangle& bounds, const std::shared_ptr<const norve_gui::Primitive>& primitive) {
    // Only primitives written for this renderer can be drawn; others are another renderer's.
    auto gpu = std::dynamic_pointer_cast<const Primitive>(primitive);
    if (clip_stack_.back().empty() || gpu == nullptr) return;
    // The bounds stay in logical points, as prepare expects them; render scales them for draw. The
    // command shares ownership, which keeps the primitive alive until the next begin.
    push_command(PrimitiveDraw{bounds + translation_, std::move(gpu)});
}

void Renderer::draw_geometry(const norve_gui::path::Geometry& geometry, Point position) {
    const PixelRect& scissor = clip_stack_.back();
    if (scissor.empty()) return;
    // The origin is not rounded, unlike a glyph's pen, so its fraction can go into the rasterised
    // drawing.
    Point origin{(position.x + translation_.x) * viewport_.scale, (position.y + translation_.y) * viewport_.scale};
    if (auto placed = paths_.place(geometry, origin, viewport_.scale, scissor))
        add_sprite(placed->texture, sprite(placed->target, placed->source_x, placed->source_y, SpriteKind::Image));
}

// Layers are drawn in the order they were pushed, and a popped one is not reopened: a second
// overlay after a pop gets a new index and lies above the first. The copied clip gives pop_layer
// an entry of its own to remove.
void Renderer::push_layer() {
    layers_.emplace_back();
    layer_stack_.push_back(layers_.size() - 1);
    clip_stack_.push_back(clip_stack_.back());
}

// Removes a single clip entry, so clips pushed inside the layer have to be popped first. The
// layer's commands stay in layers_ for render.
void Renderer::pop_layer() {
    if (layer_stack_.size() <= 1) return;  // the base layer stays
    layer_stack_.pop_back();
    clip_stack_.pop_back();
}

void Renderer::push_clip(const Rectangle& bounds) {
    // Intersecting with the current clip means a nested clip can only shrink it. The result may be
    // empty, and the draw calls then return early.
    clip_stack_.push_back(snap(scaled(bounds + translation_, viewport_.scale)).intersection(clip_stack_.back()));
}

void Renderer::pop_clip() {
    // The viewport's own clip stays, so clip_stack_.back() remains valid after an unmatched pop.
    if (clip_stack_.size() > 1) clip_stack_.pop_back();
}

void Renderer::push_translation(Vector offset) {
    // Saves the running sum instead of the offset, so popping restores the exact earlier value
    // without a subtraction that could leave a rounding error.
    translation_stack_.push_back(translation_);
    translation_ = translation_ + offset;
}

void Renderer::pop_translation() {
    if (translation_stack_.empty()) return;
    translation_ = translation_stack_.back();
    translation_stack_.pop_back();
}

// Sets all the state the frame pass relies on instead of tracking changes, since it also runs
// after each primitive's draw. The scissor test is enabled but its rectangle is left to the
// caller.
void Renderer::apply_frame_state(const Frame& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    if (clip_control_) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glViewport(0, 0, static_cast<GLsizei>(target.width()), static_cast<GLsizei>(target.height()));
    glEnable(GL_FRAMEBUFFER_SRGB);  // shaders write linear light; the frame stores sRGB
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied alpha
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
}

// Pictures upload while the frame is recorded: one with an id once for as long as it is
// drawn, one without an id into a texture of its own for this frame.
GLuint Renderer::picture_texture(const norve_gui::ImageData& image) {
    GLuint texture = new_texture(GL_LINEAR);
    if (image.id != 0) {
        auto [found, added] = pictures_.try_emplace(image.id);
        found->second.used = true;
        // A known id returns the stored texture without looking at the pixels, so different pixels
        // need a different id to show while the old one is kept.
        if (!added) {
            glDeleteTextures(1, &texture);
            return found->second.texture;
        }
        found->second.texture = texture;
    } else {
        frame_pictures_.push_back(texture);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // The rows are tightly packed; both settings are made here so that values left by other
    // uploads cannot skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The sRGB format makes sampling return linear light, which is why the sprite shader only
    // multiplies these texels by alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return texture;
}

void Renderer::render(Frame& target, std::optional<Color> clear) {
    target.resize(viewport_.width, viewport_.height);

    // Phase one: primitives prepare, possibly rendering into targets of their own.
    for (const Layer& layer : layers_)
        for (const Command& command : layer.commands)
            if (const auto* p = std::get_if<PrimitiveDraw>(&command.what))
                p->primitive->prepare(storage_, p->logical, viewport_);

    // Phase two: one pass over the frame in painter's order.
    apply_frame_state(target);
    if (clear) {
        // The scissor test limits glClear too, and the whole frame is to be cleared.
        glDisable(GL_SCISSOR_TEST);
        // With GL_FRAMEBUFFER_SRGB enabled the clear colour is encoded on writing, so it has to be
        // given in linear light.
        glClearColor(srgb_to_linear(clear->r), srgb_to_linear(clear->g), srgb_to_linear(clear->b), clear->a);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
    quad_pipeline_->upload(quads_);
    sprite_pipeline_->upload(sprites_);
    for (const Layer& layer : layers_) {
        for (const Command& command : layer.commands) {
            const PixelRect& s = command.scissor;
            // Needs no flip of y: with clip control or with the shader's own flip, the first frame
            // row is window row 0.
            glScissor(s.x, s.y, s.width, s.height);
            if (const auto* quads = std::get_if<QuadRun>(&command.what)) {
                quad_pipeline_->draw(quads->first, quads->count, viewport_, clip_control_);
            } else if (const auto* sprites = std::get_if<SpriteRun>(&command.what)) {
                sprite_pipeline_->draw(sprites->texture, sprites->first, sprites->count, viewport_, clip_control_);
            } else {
                const auto& p = std::get<PrimitiveDraw>(command.what);
                PixelRect bounds = snap(scaled(p.logical, viewport_.scale));
                PixelRect visible = bounds.intersection(s);
                if (visible.empty()) continue;
                // The viewport takes the full bounds even where they are clipped, so the drawing
                // keeps its size and place; the scissor alone cuts it.
                glViewport(bounds.x, bounds.y, bounds.width, bounds.height);
                glScissor(visible.x, visible.y, visible.width, visible.height);
                p.primitive->draw(storage_, visible);
                apply_frame_state(target);  // whatever the primitive changed
            }
        }
    }
    // Pictures and path images not drawn this frame give their textures back.
    paths_.end_frame();
    // These can go only now, after the last draw that samples them.
    for (GLuint texture : frame_pictures_) glDeleteTextures(1, &texture);
    frame_pictures_.clear();
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second.used) {
            ++it;
        } else {
            glDeleteTextures(1, &it->second.texture);
            it = pictures_.erase(it);
        }
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace norve_gpu

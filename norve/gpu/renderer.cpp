#include "norve/gpu/renderer.hpp"

#include <cmath>

namespace norve_gpu {

namespace {

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::unique_ptr<Renderer> Renderer::create(std::string& error) {
    std::unique_ptr<Renderer> renderer(new Renderer());
    renderer->quad_pipeline_ = std::make_unique<QuadPipeline>(error);
    if (!error.empty()) return nullptr;
    renderer->sprite_pipeline_ = std::make_unique<SpritePipeline>(error);
    if (!error.empty()) return nullptr;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    renderer->clip_control_ = major > 4 || (major == 4 && minor >= 5);
    glGenTextures(1, &renderer->image_texture_);
    glBindTexture(GL_TEXTURE_2D, renderer->image_texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return renderer;
}

Renderer::~Renderer() {
    storage_.clear();  // primitives' pipelines go while the context is still current
    glDeleteTextures(1, &image_texture_);
}

void Renderer::begin(const Viewport& viewport) {
    viewport_ = viewport;
    layers_.assign(1, Layer{});
    layer_stack_.assign(1, 0);
    PixelRect all{0, 0, static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height)};
    clip_stack_.assign(1, all);
    translation_stack_.clear();
    translation_ = {};
    quads_.clear();
}

Renderer::Command& Renderer::push_command(std::variant<QuadRun, ImageDraw, PrimitiveDraw> what) {
    auto& commands = layers_[layer_stack_.back()].commands;
    commands.push_back(Command{clip_stack_.back(), std::move(what)});
    return commands.back();
}

void Renderer::fill_quad(const Quad& quad) {
    const PixelRect& scissor = clip_stack_.back();
    if (scissor.empty()) return;
    quads_.push_back(quad_instance(quad, translation_, viewport_.scale));
    auto& commands = layers_[layer_stack_.back()].commands;
    if (!commands.empty() && commands.back().scissor == scissor) {
        if (auto* run = std::get_if<QuadRun>(&commands.back().what); run && run->first + run->count == quads_.size() - 1) {
            ++run->count;
            return;
        }
    }
    push_command(QuadRun{quads_.size() - 1, 1});
}

void Renderer::draw_geometry(const Geometry& geometry, Point at) {
    const PixelRect& scissor = clip_stack_.back();
    if (scissor.empty()) return;
    Point origin{(at.x + translation_.x) * viewport_.scale, (at.y + translation_.y) * viewport_.scale};
    PathImage image = rasterize(geometry, origin, viewport_.scale, scissor);
    if (image.pixels.empty()) return;
    push_command(ImageDraw{std::move(image)});
}

void Renderer::draw_primitive(const Rect& bounds, std::shared_ptr<Primitive> primitive) {
    if (clip_stack_.back().empty() || primitive == nullptr) return;
    Rect logical = bounds.translated(translation_);
    push_command(PrimitiveDraw{logical, logical.scaled(viewport_.scale), std::move(primitive)});
}

void Renderer::start_layer(const Rect& bounds) {
    PixelRect clip = snap(bounds.translated(translation_).scaled(viewport_.scale)).intersection(clip_stack_.back());
    layers_.emplace_back();
    layer_stack_.push_back(layers_.size() - 1);
    clip_stack_.push_back(clip);
}

void Renderer::end_layer() {
    if (layer_stack_.size() <= 1) return;  // the base layer stays
    layer_stack_.pop_back();
    clip_stack_.pop_back();
}

void Renderer::push_clip(const Rect& bounds) {
    clip_stack_.push_back(snap(bounds.translated(translation_).scaled(viewport_.scale)).intersection(clip_stack_.back()));
}

void Renderer::pop_clip() {
    if (clip_stack_.size() > 1) clip_stack_.pop_back();
}

void Renderer::push_translation(Point offset) {
    translation_stack_.push_back(translation_);
    translation_ = {translation_.x + offset.x, translation_.y + offset.y};
}

void Renderer::pop_translation() {
    if (translation_stack_.empty()) return;
    translation_ = translation_stack_.back();
    translation_stack_.pop_back();
}

Rect Renderer::clip_bounds() const {
    const PixelRect& c = clip_stack_.back();
    float s = viewport_.scale;
    return {c.x / s - translation_.x, c.y / s - translation_.y, c.width / s, c.height / s};
}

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

void Renderer::draw_image(const PathImage& image) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image_texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.pixels.data());
    PixelRect target{image.x, image.y, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
    SpriteInstance s = sprite(target, 0, 0, SpriteKind::Image);
    sprite_pipeline_->draw(image_texture_, &s, 1, viewport_, clip_control_);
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
        glDisable(GL_SCISSOR_TEST);
        glClearColor(srgb_to_linear(clear->r), srgb_to_linear(clear->g), srgb_to_linear(clear->b), clear->a);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
    quad_pipeline_->upload(quads_);
    for (const Layer& layer : layers_) {
        for (const Command& command : layer.commands) {
            const PixelRect& s = command.scissor;
            glScissor(s.x, s.y, s.width, s.height);
            if (const auto* run = std::get_if<QuadRun>(&command.what)) {
                quad_pipeline_->draw(run->first, run->count, viewport_, clip_control_);
            } else if (const auto* image = std::get_if<ImageDraw>(&command.what)) {
                draw_image(image->image);
            } else {
                const auto& p = std::get<PrimitiveDraw>(command.what);
                PixelRect bounds = snap(p.physical);
                PixelRect visible = bounds.intersection(s);
                if (visible.empty()) continue;
                glViewport(bounds.x, bounds.y, bounds.width, bounds.height);
                glScissor(visible.x, visible.y, visible.width, visible.height);
                p.primitive->draw(storage_, visible);
                apply_frame_state(target);  // whatever the primitive changed
            }
        }
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace norve_gpu

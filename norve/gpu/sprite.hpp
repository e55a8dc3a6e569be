// Sprites: texture rectangles put into the frame, the one mechanism behind cairo path
// images, text glyphs and pictures. Three kinds of texel:
// - Image: cairo's premultiplied sRGB, copied pixel for pixel; unpremultiplied, decoded to
//   linear light and premultiplied again, so translucent edges blend like everything else;
// - Mask: coverage in the red channel (the glyph atlas), pixel for pixel, tinted with the
//   sprite's colour;
// - Picture: a whole sRGB texture with straight alpha, stretched over the target with linear
//   filtering (the texture decodes to linear light before it filters).
#pragma once

#include <string>
#include <vector>

#include "norve/gpu/geometry.hpp"
#include "norve/gpu/gl.hpp"

namespace norve_gpu {

enum class SpriteKind : uint8_t { Image, Mask, Picture };

struct SpriteInstance {
    float target[4];  // frame pixels: x, y, width, height (whole pixels)
    float source[4];  // texels: x, y of the top-left texel; kind; unused
    float color[4];   // sRGB, straight alpha (masks only)
};

class SpritePipeline {
public:
    SpritePipeline(std::string& error);  // needs a current context; error empty on success
    ~SpritePipeline();
    SpritePipeline(const SpritePipeline&) = delete;
    SpritePipeline& operator=(const SpritePipeline&) = delete;

    // Draws the sprites, all from one texture, in order.
    void draw(GLuint texture, const SpriteInstance* sprites, size_t count, const Viewport& viewport, bool clip_control);

private:
    GLuint program_ = 0, vao_ = 0, buffer_ = 0;
    GLint viewport_location_ = -1, flip_location_ = -1;
    size_t capacity_ = 0;
};

SpriteInstance sprite(PixelRect target, int32_t source_x, int32_t source_y, SpriteKind kind, Color color = {});

}  // namespace norve_gpu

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
#include "norve/gpu/instanced.hpp"

namespace norve_gpu {

enum class SpriteKind : uint8_t { Image, Mask, Picture };

struct SpriteInstance {
    float target[4];  // frame pixels: x, y, width, height (whole pixels)
    float source[4];  // texels: x, y of the top-left texel; kind; unused
    float color[4];   // sRGB, straight alpha (masks only)
};

class SpritePipeline {
public:
    explicit SpritePipeline(std::string& error);  // needs a current context; error empty on success

    // Uploads every sprite of the frame once; draw() then draws ranges of it.
    void upload(const std::vector<SpriteInstance>& sprites) { instanced_.upload(sprites.data(), sprites.size()); }
    // Draws a range of sprites that all take their texels from `texture`.
    void draw(GLuint texture, size_t first, size_t count, const Viewport& viewport, bool clip_control);

private:
    InstancedPipeline instanced_;
};

SpriteInstance sprite(PixelRect target, int32_t source_x, int32_t source_y, SpriteKind kind, Color color = {});

}  // namespace norve_gpu

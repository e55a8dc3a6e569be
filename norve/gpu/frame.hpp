// The offscreen frame every drawing lands in: one single-sample GL_SRGB8_ALPHA8 colour
// texture behind a framebuffer. Pixels are stored with a top-left origin (the renderer
// maps y downwards), so a readback is already rows top to bottom, and a window receives
// the frame by a blit that flips it into its bottom-left default framebuffer.
// Single-sample on purpose: the quad shader and cairo antialias themselves, and a frame
// drawn whole must equal one drawn as a kept still plus its live parts, pixel for pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "norve/gpu/gl.hpp"

namespace norve_gpu {

class Frame {
public:
    Frame(uint32_t width, uint32_t height);  // needs a current context
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }

    // Changes the size; the contents are undefined until the next frame is drawn.
    void resize(uint32_t width, uint32_t height);
    // RGBA8, width x height x 4 bytes, rows top to bottom, sRGB-encoded as stored.
    std::vector<uint8_t> read_rgba() const;
    // Takes the size and the pixels of `source`, byte for byte (a kept copy of a frame, or
    // a frame restored from one).
    void copy_from(const Frame& source);
    // Copies the frame into the current window surface's back buffer (bottom-left origin).
    void blit_to_window() const;

private:
    void allocate();
    uint32_t width_, height_;
    GLuint texture_ = 0, framebuffer_ = 0;
};

}  // namespace norve_gpu

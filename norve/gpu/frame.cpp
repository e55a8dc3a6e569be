/*
 * Owns an offscreen colour texture wrapped in a framebuffer and moves its pixels into memory, from
 * another frame or out to the window. Construction and resizing both go through allocate, which
 * gives the same GL names new storage, so names handed out earlier stay valid when the size
 * changes. The copying methods leave sRGB conversion switched off, so drawing that relies on it
 * has to enable it again.
 */
#include "norve/gpu/frame.hpp"

namespace norve_gpu {

Frame::Frame(uint32_t width, uint32_t height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glGenFramebuffers(1, &framebuffer_);
    allocate();
}

Frame::~Frame() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void Frame::allocate() {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Frame::resize(uint32_t width, uint32_t height) {
    // An equal size returns early, which also keeps the pixels already drawn.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    allocate();
}

std::vector<uint8_t> Frame::read_rgba() const {
    // Widening the first factor makes the whole product size_t: 32768 x 32768 x 4 is 2^32, which
    // would wrap to 0 in 32 bits.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads return the stored (sRGB-encoded) bytes; no conversion is wanted here.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

void Frame::copy_from(const Frame& source) {
    // Equal sizes make the blit below one to one, and the old pixels are no longer needed.
    resize(source.width(), source.height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glDisable(GL_FRAMEBUFFER_SRGB);  // the stored bytes, not a conversion of them
    // Blits obey the scissor, so a clip left from drawing would cut the copy.
    glDisable(GL_SCISSOR_TEST);
    auto w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void Frame::blit_to_window() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_FRAMEBUFFER_SRGB);  // copy the encoded bytes as they are
    glDisable(GL_SCISSOR_TEST);
    auto w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    // The destination's y runs from h down to 0, which flips the image: with h = 600, row 0 lands
    // in window row 599, the top one.
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace norve_gpu

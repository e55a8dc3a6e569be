// A custom primitive for the tests: it renders green into a 16 x 16 texture of its own
// during prepare and copies it into the frame during draw, as the artwork scene does with
// its stores, logging each call with the bounds it got.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "norve/gpu/gl.hpp"
#include "norve/gpu/primitive.hpp"

namespace gpu_test {

using norve_gpu::PixelRect;
using norve_gpu::PrimitiveStorage;
using norve_gpu::Rectangle;
using norve_gpu::Viewport;

struct OffscreenGreen final : norve_gpu::Primitive {
    struct Pipeline {
        GLuint texture = 0, framebuffer = 0;
        int created = 0;
        Pipeline() {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            ++constructions();
        }
        ~Pipeline() {
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
        static int& constructions() {
            static int count = 0;
            return count;
        }
    };
    std::vector<std::string>* log;
    explicit OffscreenGreen(std::vector<std::string>* l) : log(l) {}

    void prepare(PrimitiveStorage& storage, const Rectangle& bounds, const Viewport& viewport) const override {
        auto& pipeline = storage.get_or_create<Pipeline>();
        glBindFramebuffer(GL_FRAMEBUFFER, pipeline.framebuffer);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, 16, 16);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        log->push_back(fmt::format("prepare {} {} {} {} x{}", bounds.x, bounds.y, bounds.width, bounds.height,
                                   viewport.scale));
    }
    void draw(PrimitiveStorage& storage, const PixelRect& visible) const override {
        auto* pipeline = storage.get<Pipeline>();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline->framebuffer);
        // The blit obeys the scissor the renderer set to the visible part.
        glBlitFramebuffer(0, 0, viewport[2], viewport[3], viewport[0], viewport[1], viewport[0] + viewport[2],
                          viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
        log->push_back(fmt::format("draw {} {} {} {}", visible.x, visible.y, visible.width, visible.height));
    }
};

}  // namespace gpu_test

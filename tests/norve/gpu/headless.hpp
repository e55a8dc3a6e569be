// Headless GPU fixture for the renderer tests: a surfaceless Mesa context (llvmpipe pinned
// to one rendering thread, so runs are cheap on a shared machine and identical every
// time), a renderer and a frame, plus pixel probes on what was read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"

namespace gpu_test {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

inline void pin_llvmpipe() { ::setenv("LP_NUM_THREADS", "1", 1); }

struct Headless {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;
    std::vector<uint8_t> pixels;
    uint32_t width = 0;

    // A context, renderer and frame; a test that gets none fails with the reason.
    bool open(uint32_t w, uint32_t h) {
        pin_llvmpipe();
        norve_gpu::Opened opened = norve_gpu::open_headless();
        if (opened.context == nullptr) {
            ADD_FAILURE() << "no headless context: " << opened.error;
            return false;
        }
        context = std::move(opened.context);
        std::string error;
        renderer = norve_gpu::Renderer::create(error);
        if (renderer == nullptr) {
            ADD_FAILURE() << "no renderer: " << error;
            return false;
        }
        frame = std::make_unique<norve_gpu::Frame>(w, h);
        width = w;
        begin(1);
        return true;
    }
    void begin(float scale) { renderer->begin({frame->width(), frame->height(), scale}); }
    // Renders what was recorded over `clear` (or over the kept frame) and reads it back.
    void render(std::optional<norve_gpu::Color> clear = norve_gpu::Color{0, 0, 0, 1}) {
        renderer->render(*frame, clear);
        pixels = frame->read_rgba();
        width = frame->width();
    }
    Rgba at(uint32_t x, uint32_t y) const {
        const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    ~Headless() {
        if (context) context->make_current();
        frame.reset();
        renderer.reset();
    }
};

inline bool near(const Rgba& got, const Rgba& want, int tolerance = 2) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace gpu_test

// The drawing side of the headless editor: a surfaceless OpenGL context of its own, the
// renderer and the single-sample frame the editor is drawn into, sized for the video.
// Made once per run, on the run's thread, which every later call comes from.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"
#include "walkthrough/encoder.hpp"

namespace walkthrough {

struct Gpu {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;
    norve_gpu::Viewport viewport;
};

// The GPU objects for frames of `size` at `scale` pixels per logical pixel; the GPU layer's
// reason when a context or the renderer cannot be had.
std::variant<std::unique_ptr<Gpu>, std::string> open_gpu(FrameSize size, float scale);

}  // namespace walkthrough

// The headless GPU frame every image tool draws with: a surfaceless EGL context (Mesa, no X
// server), the toolkit's GPU renderer and one offscreen frame of the editor's size times a
// scale. Frames are single-sample sRGB, like the editor's window: the quad shader and the
// path images antialias themselves, and only a single-sample frame lets a kept still frame
// plus a displays-only redraw equal a full frame pixel for pixel.
//
// Main thread of a tool only: the context is current on the thread that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "layout.hpp"
#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"
#include "ui.hpp"

namespace verification {

// The frame clear and the text colour of every drawing.
inline constexpr norve_gui::Color BACKGROUND{0.115f, 0.13f, 0.14f, 1.0f};
inline constexpr norve_gui::Color TEXT{0.83f, 0.86f, 0.87f, 1.0f};
inline constexpr norve_gui::Color TRANSPARENT{0, 0, 0, 0};

// RGBA, 8 bits a channel, rows top to bottom.
using Pixels = std::vector<uint8_t>;

struct Headless {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;
    uint32_t width = 0, height = 0;  // physical pixels
    float scale = 1;

    Headless() = default;
    Headless(Headless&&) = default;
    Headless& operator=(Headless&&) = default;
    ~Headless();  // releases the GL objects under their own context

    // The logical size the editor is laid out at: the physical size over the scale.
    norve_gui::Size logical() const;
};

// round(864 x scale) by round(476 x scale), half away from zero, clamped to 32 bits.
std::pair<uint32_t, uint32_t> viewport_size(float scale);

// A surfaceless context, its renderer and a frame of the viewport; the reason on failure.
std::variant<Headless, std::string> headless_gpu(float scale);

// What one drawing produces: the pixels and, when asked, the components of the drawn tree.
struct Drawn {
    Pixels pixels;
    std::vector<layout::Component> components;
};

// Lays `root` out at the logical size, sends it one redraw request, draws it and reads the
// frame back. clear: the colour the frame is cleared to first, or none to draw over what
// the frame holds (a kept still frame).
Drawn draw(Headless& headless, norve_gui::Element<ui::Message> root, std::optional<norve_gui::Color> clear,
           bool collect = false);

// One full frame of the editor: the composed tree with its live displays, over the
// background colour.
Pixels render_frame(Headless& headless, const ui::ProUi& editor, const ui::Cache& cache);

// An 8-bit RGBA PNG of width x height (mode 0666 before the umask); the error text.
std::optional<std::string> write_png(const std::string& path, const Pixels& pixels, uint32_t width, uint32_t height);

}  // namespace verification

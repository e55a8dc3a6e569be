/*
 * Opens an offscreen GPU context with its renderer and frame, and turns widget trees into pixel
 * buffers. The Headless that headless_gpu returns is handed to draw, which records the tree into
 * the renderer, renders it into the frame and reads that frame back. A failed setup gives its
 * reason as text instead of a half-built object.
 */
#include "verification/headless.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "norve/gpu/png.hpp"

namespace verification {

namespace {

// The negated comparison sends NaN to 0 along with negatives. Both limits are tested before the
// cast, because converting an out-of-range double to an integer is undefined.
uint32_t rounded_u32(double v) {
    const double r = std::round(v);  // half away from zero
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(r);
}

}  // namespace

Headless::~Headless() {
    // A moved-from object has no context and nothing to release. Otherwise the frame and renderer
    // go first, while their context is current; the context member itself is destroyed after this
    // body.
    if (context == nullptr) return;
    context->make_current();
    frame.reset();
    renderer.reset();
}

norve_gui::Size Headless::logical() const {
    return {static_cast<float>(width) / scale, static_cast<float>(height) / scale};
}

std::pair<uint32_t, uint32_t> viewport_size(float scale) {
    return {rounded_u32(layout::LOGICAL_SIZE.width * static_cast<double>(scale)),
            rounded_u32(layout::LOGICAL_SIZE.height * static_cast<double>(scale))};
}

std::variant<Headless, std::string> headless_gpu(float scale) {
    norve_gpu::Opened opened = norve_gpu::open_headless();
    if (opened.context == nullptr) return opened.error;
    Headless h;
    h.context = std::move(opened.context);
    std::string error;
    h.renderer = norve_gpu::Renderer::create(error);
    if (h.renderer == nullptr) return error;
    std::tie(h.width, h.height) = viewport_size(scale);
    h.scale = scale;
    h.frame = std::make_unique<norve_gpu::Frame>(h.width, h.height);
    return h;
}

Drawn draw(Headless& headless, norve_gui::Element<ui::Message> root, std::optional<norve_gui::Color> clear,
           bool collect) {
    headless.renderer->begin({headless.width, headless.height, headless.scale});
    norve_gui::UserInterface<ui::Message> interface(std::move(root), headless.logical());
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const norve_gui::Event redraw = norve_gui::window::Event{norve_gui::window::RedrawRequested{now}};
    // Messages the widgets publish during the update land here and are discarded, so none of them
    // reaches the editor.
    std::vector<ui::Message> dropped;
    interface.update(std::span(&redraw, 1), norve_gui::Cursor::unavailable(), dropped);
    Drawn drawn;
    if (collect) drawn.components = layout::collect(interface);
    interface.draw(*headless.renderer, norve_gui::Inherited{TEXT}, norve_gui::Cursor::unavailable());
    headless.renderer->render(*headless.frame, clear);
    drawn.pixels = headless.frame->read_rgba();
    return drawn;
}

Pixels render_frame(Headless& headless, const ui::ProUi& editor, const ui::Cache& cache) {
    return draw(headless, editor.compose(cache, false), BACKGROUND).pixels;
}

std::optional<std::string> write_png(const std::string& path, const Pixels& pixels, uint32_t width, uint32_t height) {
    return norve_gpu::write_png(path, pixels, width, height);
}

}  // namespace verification

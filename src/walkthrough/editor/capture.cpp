#include "walkthrough/editor/capture.hpp"

#include <fmt/format.h>


namespace walkthrough {

namespace {

constexpr norve_gpu::Color BACKGROUND{0.115f, 0.13f, 0.14f, 1.0f};
constexpr norve_gui::Color TEXT{0.83f, 0.86f, 0.87f, 1.0f};

}  // namespace

std::variant<std::unique_ptr<Gpu>, std::string> open_gpu(FrameSize size, float scale) {
    auto gpu = std::make_unique<Gpu>();
    norve_gpu::Opened opened = norve_gpu::open_headless();
    if (!opened.context) return opened.error;
    gpu->context = std::move(opened.context);
    std::string error;
    gpu->renderer = norve_gpu::Renderer::create(error);
    if (!gpu->renderer) return error;
    gpu->frame = std::make_unique<norve_gpu::Frame>(size.width, size.height);
    gpu->viewport = {size.width, size.height, scale};
    return gpu;
}

std::vector<uint8_t> capture_frame(Editor& editor) {
    const ui::Cache cache = editor.sync();
    Gpu& gpu = *editor.gpu;
    gpu.context->make_current();
    gpu.renderer->begin(gpu.viewport);
    const norve_gui::Event redraw = norve_gui::window::Event(norve_gui::window::RedrawRequested{editor.state->services.clock.seconds()});
    with_interface(editor, cache, [&](Interface& built, norve_gui::Cursor cursor) {
        // What the widgets say on a redraw is no part of the picture.
        std::vector<ui::Message> dropped;
        built.update(std::span(&redraw, 1), cursor, dropped);
        built.draw(*gpu.renderer, norve_gui::Inherited{TEXT}, cursor);
    });
    gpu.renderer->render(*gpu.frame, BACKGROUND);
    std::vector<uint8_t> pixels = gpu.frame->read_rgba();

    std::vector<Disc> discs;
    for (const ClickMark& mark : editor.click_marks)
        if (auto disc = ripple(mark, editor.ui_time)) discs.push_back(*disc);
    if (editor.pointer) {
        const std::optional<ClickMark> last =
            editor.click_marks.empty() ? std::nullopt : std::optional<ClickMark>(editor.click_marks.back());
        const auto dot = pointer_discs(*editor.pointer, press_amount(last, editor.pressed, editor.ui_time));
        discs.insert(discs.end(), dot.begin(), dot.end());
    }
    paint_discs(pixels, editor.frame_size, editor.scale, discs);
    return pixels;
}

}  // namespace walkthrough

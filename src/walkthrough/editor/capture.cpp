/*
 * Draws the current interface into the GPU frame, reads the pixels back, then paints ripples and
 * the pointer's dot over them on the CPU. The dot's discs are added last so that they cover the
 * ripples.
 */
#include "walkthrough/editor/capture.hpp"

#include <fmt/format.h>

namespace walkthrough {

std::vector<uint8_t> capture_frame(Editor& editor) {
    const ui::Cache cache = editor.sync();
    verification::Headless& gpu = *editor.gpu;
    gpu.context->make_current();
    gpu.renderer->begin({gpu.width, gpu.height, gpu.scale});
    const norve_gui::Event redraw = norve_gui::window::Event(norve_gui::window::RedrawRequested{editor.state->services.clock.seconds()});
    with_interface(editor, cache, [&](Interface& built, norve_gui::Cursor cursor) {
        // What the widgets say on a redraw is no part of the picture.
        std::vector<ui::Message> dropped;
        // Runs before draw because the event carries the clock's seconds, which the widgets should
        // have seen before they are drawn.
        built.update(std::span(&redraw, 1), cursor, dropped);
        built.draw(*gpu.renderer, norve_gui::Inherited{verification::TEXT}, cursor);
    });
    gpu.renderer->render(*gpu.frame, verification::BACKGROUND);
    std::vector<uint8_t> pixels = gpu.frame->read_rgba();

    std::vector<Disc> discs;
    for (const ClickMark& mark : editor.click_marks)
        if (auto disc = ripple(mark, editor.ui_time)) discs.push_back(*disc);
    if (editor.pointer) {
        // The newest mark times the dot's change to orange; without a mark press_amount gives 0
        // and the dot keeps its resting look.
        const std::optional<ClickMark> last =
            editor.click_marks.empty() ? std::nullopt : std::optional<ClickMark>(editor.click_marks.back());
        const auto dot = pointer_discs(*editor.pointer, press_amount(last, editor.pressed, editor.ui_time));
        discs.insert(discs.end(), dot.begin(), dot.end());
    }
    paint_discs(pixels, editor.frame_size, editor.scale, discs);
    return pixels;
}

}  // namespace walkthrough

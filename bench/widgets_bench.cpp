// Drawing the amplifier view's own widgets without the artwork scene: 17 knobs, 4 meters
// and the scope, at a zoom of 1.5, on the headless GPU (llvmpipe on one thread). Compared
// with an empty frame (the renderer's fixed cost), and one knob's change (the element tree
// rebuilt against the kept state tree, then drawn) with the full frame of a tree built once.
#include "displays/meter.hpp"
#include "displays/scope.hpp"
#include "widgets/knob.hpp"

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/gl.hpp"
#include "norve/gpu/renderer.hpp"
#include "norve/gui/user_interface.hpp"
#include "norve/gui/widgets/linear.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <variant>

using namespace norve_gui;

namespace {

using Msg = std::variant<norve_editor::ParamMessage, widgets::WidthHelp>;
constexpr float ZOOM = 1.5f;
const Size LOGICAL{864, 476};

// Builds a new tree on each call. Only first_value varies, and it reaches knob 0 alone, so two
// calls give trees of the same shape that differ in one knob.
Element<Msg> view(float first_value) {
    Column<Msg> body;
    for (int r = 0; r < 3; ++r) {
        Row<Msg> row;
        // The second bound ends the last row early: the rows hold 6, 6 and 5 knobs, with i running
        // from 0 to 16.
        for (int k = 0; k < 6 && r * 6 + k < 17; ++k) {
            int i = r * 6 + k;
            widgets::Knob knob;
            knob.control = {uint32_t(100 + i), i == 0 ? first_value : float(i) / 17, 0.5f};
            // Copies control.value, so control has to be filled in first.
            knob.face = {i % 3 == 0 ? std::optional<float>(0.1f) : std::nullopt, knob.control.value, 1, i < 6};
            knob.large = r == 0;
            row.push(widgets::element<Msg>(knob));
        }
        body.push(Element<Msg>(std::move(row).width(Length::fill())));
    }
    Row<Msg> meters;
    // The levels are 0.5, 0.7, 0.9 and 1.1, so the last goes past 1; m / 2 numbers the meters 0,
    // 0, 1, 1.
    for (int m = 0; m < 4; ++m) meters.push(widgets::element<Msg>(displays::Meter{0.5f + 0.2f * float(m), uint8_t(m / 2), false}));
    body.push(Element<Msg>(std::move(meters).height(Length::fixed(108))));
    displays::Scope scope;
    for (size_t k = 0; k < scope.points.size(); ++k) {
        float v = 0.6f * std::sin(float(k) * 0.15f);
        scope.points[k] = {-v * 0.5f, v * 0.5f, v - 0.05f, v + 0.05f};
    }
    body.push(widgets::element<Msg>(scope));
    return Element<Msg>(std::move(body).width(Length::fill()).height(Length::fill()));
}

struct Gpu {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;
    bool open(benchmark::State& state) {
        ::setenv("LP_NUM_THREADS", "1", 1);
        // llvmpipe reads its thread count when the driver starts, so the variable has to be set
        // before this call.
        auto opened = norve_gpu::open_headless();
        std::string error;
        if (opened.context) renderer = norve_gpu::Renderer::create(error);
        if (!opened.context || !renderer) {
            state.SkipWithError("no headless GPU");
            return false;
        }
        context = std::move(opened.context);
        // 864 x 476 at 1.5 is exactly 1296 x 714 pixels, so the casts drop nothing.
        frame = std::make_unique<norve_gpu::Frame>(uint32_t(LOGICAL.width * ZOOM), uint32_t(LOGICAL.height * ZOOM));
        return true;
    }
    void draw(UserInterface<Msg>* ui) {
        renderer->begin({frame->width(), frame->height(), ZOOM});
        if (ui) ui->draw(*renderer, {}, Cursor::unavailable());
        renderer->render(*frame, Color{0.115f, 0.13f, 0.14f, 1});
        // Waits until the drawing is done; otherwise an iteration could time little more than the
        // queuing of commands.
        glFinish();
    }
    // GL objects can only be deleted with their context current, so the frame and renderer go
    // before the context does. After a failed open all three are null and nothing happens here.
    ~Gpu() {
        if (context) context->make_current();
        frame.reset();
        renderer.reset();
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open(state)) return;
    for (auto _ : state) gpu.draw(nullptr);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_AmpWidgetsFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open(state)) return;
    // Built outside the timed loop, so the iterations measure drawing alone.
    UserInterface<Msg> ui(view(0.3f), LOGICAL);
    for (auto _ : state) gpu.draw(&ui);
}
BENCHMARK(BM_AmpWidgetsFrame)->Unit(benchmark::kMillisecond);

void BM_OneKnobChange(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open(state)) return;
    std::optional<UserInterface<Msg>> ui(std::in_place, view(0.3f), LOGICAL);
    int step = 0;
    for (auto _ : state) {
        // Taking the state tree consumes the old interface, so it has to happen before emplace
        // destroys that object.
        Tree tree = std::move(*ui).into_tree();
        // The value runs 0.01, 0.02 up to 0.99, then 0, so each iteration differs from the one
        // before.
        ui.emplace(view(float(++step % 100) / 100), LOGICAL, std::move(tree));
        gpu.draw(&*ui);
    }
}
BENCHMARK(BM_OneKnobChange)->Unit(benchmark::kMillisecond);

}  // namespace



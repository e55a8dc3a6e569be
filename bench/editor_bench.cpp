// The editor's cost per view on the headless GPU (llvmpipe on one thread), at a zoom of 1.5,
// each against a baseline in the same run:
// - a full frame of each view (view built, laid out from scratch and drawn) against a clear
//   of a frame of the same size;
// - the measuring pass of each view against building its element tree alone;
// - one knob changed (the view rebuilt against the kept tree and drawn) against a full frame
//   of the same view.
// The full frame should stay well under 16 ms, so an open editor keeps up with the display.
#include "ui/measure_layout.hpp"

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/gl.hpp"
#include "norve/gpu/renderer.hpp"
#include "norve/gui/user_interface.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr float ZOOM = 1.5f;
constexpr norve_gpu::Color CLEAR{0.115f, 0.13f, 0.14f, 1};

struct Gpu {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;

    bool open() {
        ::setenv("LP_NUM_THREADS", "1", 1);
        norve_gpu::Opened opened = norve_gpu::open_headless();
        std::string error;
        if (opened.context) renderer = norve_gpu::Renderer::create(error);
        if (!opened.context || !renderer) return false;
        context = std::move(opened.context);
        frame = std::make_unique<norve_gpu::Frame>(uint32_t(layout::LOGICAL_SIZE.width * ZOOM),
                                                   uint32_t(layout::LOGICAL_SIZE.height * ZOOM));
        return true;
    }
    void draw(norve_gui::UserInterface<ui::Message>& interface) {
        renderer->begin({frame->width(), frame->height(), ZOOM});
        interface.draw(*renderer, {}, norve_gui::Cursor::unavailable());
        renderer->render(*frame, CLEAR);
        glFinish();
    }
    ~Gpu() {
        if (!context) return;
        context->make_current();
        frame.reset();
        renderer.reset();
    }
};

struct View {
    ui::Tab tab;
    double use_irs;
};
constexpr View VIEWS[] = {{ui::Tab::Amp, 0}, {ui::Tab::Pedals, 0}, {ui::Tab::Cabinet, 0}, {ui::Tab::Cabinet, 1}};

// An editor on one view, measured once (as after its first tick), with live displays.
struct Editor {
    std::shared_ptr<params::ProParams> tree = params::ProParams::create();
    ui::ProUi editor{tree, ui::Services{}};
    norve_editor::ParamCache cache{tree};

    explicit Editor(const View& v) {
        editor.tab = v.tab;
        tree->set_plain(5, v.use_irs);
        cache.refresh();
        editor.sync(cache);
        for (auto& p : editor.telemetry_copy.points) p = {-0.2f, 0.2f, -0.5f, 0.5f};
        editor.telemetry_copy.meters = {0.5f, 0.5f, 0.3f, 0.3f};
    }
    ui::Element view() { return editor.compose(cache, false); }
};

void Clear(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open()) return state.SkipWithError("no headless GPU");
    for (auto _ : state) {
        gpu.renderer->begin({gpu.frame->width(), gpu.frame->height(), ZOOM});
        gpu.renderer->render(*gpu.frame, CLEAR);
        glFinish();
    }
}
BENCHMARK(Clear)->Unit(benchmark::kMillisecond);

void FullFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open()) return state.SkipWithError("no headless GPU");
    Editor e(VIEWS[state.range(0)]);
    for (auto _ : state) {
        norve_gui::UserInterface<ui::Message> interface(e.view(), layout::LOGICAL_SIZE);
        gpu.draw(interface);
    }
}
BENCHMARK(FullFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void OneKnobChange(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open()) return state.SkipWithError("no headless GPU");
    Editor e(VIEWS[0]);
    std::optional<norve_gui::UserInterface<ui::Message>> interface;
    interface.emplace(e.view(), layout::LOGICAL_SIZE);
    double value = 0.25;
    for (auto _ : state) {
        value = value > 0.5 ? 0.25 : 0.75;
        e.cache.set(100, value);
        norve_gui::Tree kept = std::move(*interface).into_tree();
        interface.reset();
        interface.emplace(e.view(), layout::LOGICAL_SIZE, std::move(kept));
        gpu.draw(*interface);
    }
}
BENCHMARK(OneKnobChange)->Unit(benchmark::kMillisecond);

void BuildTree(benchmark::State& state) {
    Editor e(VIEWS[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(ui::measured_view(e.editor, e.cache));
}
BENCHMARK(BuildTree)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void MeasuringPass(benchmark::State& state) {
    Editor e(VIEWS[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(ui::resolve(e.editor, e.cache));
}
BENCHMARK(MeasuringPass)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// The editor's display tick when nothing changed (the key measured, the caches current:
// one parameter-cache refresh and the frame questions) against a full frame of the same
// editor at a zoom of 1.5 on the headless GPU (llvmpipe on one thread): the poll tick, the
// view, the interface rebuilt against its kept state and drawn. The idle tick runs sixty
// times a second for every open editor, so it should cost at most a fiftieth of a frame.
#include "ui.hpp"

#include "norve/editor/frame_driver.hpp"
#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/gl.hpp"
#include "norve/gpu/renderer.hpp"
#include "norve/gui/user_interface.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr float ZOOM = 1.5f;
const norve_gui::Size LOGICAL{864, 476};

struct Surface final : norve_editor::FrameSurface<ui::UiMessage> {
    std::unique_ptr<norve_gpu::Context> context;
    std::unique_ptr<norve_gpu::Renderer> renderer;
    std::unique_ptr<norve_gpu::Frame> frame;
    std::optional<norve_gui::UserInterface<ui::Message>> interface;
    bool kept = false;

    bool open() {
        ::setenv("LP_NUM_THREADS", "1", 1);
        auto opened = norve_gpu::open_headless();
        std::string error;
        if (opened.context) renderer = norve_gpu::Renderer::create(error);
        if (!opened.context || !renderer) return false;
        context = std::move(opened.context);
        frame = std::make_unique<norve_gpu::Frame>(uint32_t(LOGICAL.width * ZOOM), uint32_t(LOGICAL.height * ZOOM));
        return true;
    }
    ~Surface() override {
        if (!context) return;
        context->make_current();
        frame.reset();
        renderer.reset();
    }
    void resize(norve_editor::PhysicalSize) override { kept = false; }
    void draw_full(norve_gui::Element<ui::Message> root) override {
        norve_gui::Tree tree = interface ? std::move(*interface).into_tree() : norve_gui::Tree{};
        interface.reset();
        interface.emplace(std::move(root), LOGICAL, std::move(tree));
        renderer->begin({frame->width(), frame->height(), ZOOM});
        interface->draw(*renderer, {}, norve_gui::Cursor::unavailable());
        renderer->render(*frame, norve_gui::Color{0.115f, 0.13f, 0.14f, 1});
        glFinish();
        kept = true;
    }
    bool kept_frame() const override { return kept; }
    void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) override {
        renderer->begin({frame->width(), frame->height(), ZOOM});
        paint(*renderer);
        renderer->render(*frame, std::nullopt);
        glFinish();
    }
};

struct Editor {
    Surface surface;
    std::shared_ptr<params::ProParams> tree = params::ProParams::create();
    ui::ProUi editor{tree, ui::Services{}};
    std::optional<norve_editor::FrameDriver<ui::UiMessage>> driver;

    bool open(benchmark::State& state) {
        if (!surface.open()) {
            state.SkipWithError("no headless GPU");
            return false;
        }
        editor.interface_size_percent = 150;
        driver.emplace(editor, norve_editor::ParamCache(tree), norve_editor::PluginContext{}, surface, LOGICAL, ZOOM);
        driver->tick({0, true, true});  // first frame: measures the key
        return true;
    }
};

void IdleTick(benchmark::State& state) {
    Editor e;
    if (!e.open(state)) return;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        benchmark::DoNotOptimize(e.driver->tick({now, false, true}));
    }
}
BENCHMARK(IdleTick);

void FullFrame(benchmark::State& state) {
    Editor e;
    if (!e.open(state)) return;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        benchmark::DoNotOptimize(e.driver->tick({now, true, true}));
    }
}
BENCHMARK(FullFrame);

}  // namespace

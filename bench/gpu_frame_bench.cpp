// One editor-sized frame at 150 % (1,296 x 714 pixels) on the headless GPU: a few hundred
// quads, texts and path drawings, against an empty frame (clear only) in the same run.
// Each iteration records, renders and waits for the GPU (glFinish), so the figure is the
// whole frame. Texts are laid out once (as widgets keep their paragraphs); path drawings
// are handed over every frame, as canvases do, and the renderer keeps the images of those
// that did not change ("rasterized" counts the images cairo drew in the whole run). The CPU
// column is the process's, llvmpipe's rendering threads included, which a loaded machine
// disturbs less than the wall clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"
#include "norve/gui/font_registry.hpp"
#include "norve/gui/text.hpp"

namespace {

using namespace norve_gpu;
namespace path = norve_gui::path;
namespace text = norve_gui::text;

constexpr Viewport VIEWPORT{1296, 714, 1.5f};
constexpr Color BACKGROUND{0.115f, 0.13f, 0.14f, 1};

struct Gpu {
    std::unique_ptr<Context> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Frame> frame;
    std::vector<text::Paragraph> paragraphs;
    std::vector<path::Geometry> drawings;

    static Gpu& get() {
        static Gpu gpu;
        return gpu;
    }

private:
    Gpu() {
        Opened opened = open_headless();
        if (opened.context == nullptr) return;
        context = std::move(opened.context);
        std::string error;
        renderer = Renderer::create(error);
        frame = std::make_unique<Frame>(VIEWPORT.width, VIEWPORT.height);
        text::load_embedded_fonts();
        for (int i = 0; i < 120; ++i) {
            text::Text t;
            t.content = "Drive " + std::to_string(i) + " dB";
            t.size = 11 + static_cast<float>(i % 4);
            paragraphs.emplace_back(t);
        }
        for (int i = 0; i < 60; ++i) {
            path::Geometry g{{60, 40}, {}};
            path::Path ring;
            ring.arc({30, 20}, 16, 0.75f * std::numbers::pi_v<float>, (0.75f + 1.5f * (i % 10) / 10.0f) * std::numbers::pi_v<float>);
            path::Stroke pen;
            pen.paint = Color{0.96f, 0.45f, 0.2f, 1};
            pen.width = 2.5f;
            pen.cap = path::LineCap::Round;
            g.stroke(ring, pen);
            path::Path box;
            box.rounded_rectangle({2, 2, 56, 36}, 6).circle({30, 20}, 8);
            g.fill(box, path::Fill{Color{0.53f, 0.59f, 0.61f, 0.15f}, path::FillRule::EvenOdd});
            drawings.push_back(std::move(g));
        }
    }
};

void finish(Gpu& gpu) {
    glFinish();
    benchmark::DoNotOptimize(gpu.frame->texture());
}

void BM_EmptyFrame(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (gpu.renderer == nullptr) return state.SkipWithError("no headless GPU");
    for (auto _ : state) {
        gpu.renderer->begin(VIEWPORT);
        gpu.renderer->render(*gpu.frame, BACKGROUND);
        finish(gpu);
    }
}

void BM_FullFrame(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (gpu.renderer == nullptr) return state.SkipWithError("no headless GPU");
    for (auto _ : state) {
        Renderer& r = *gpu.renderer;
        r.begin(VIEWPORT);
        for (int i = 0; i < 300; ++i) {
            norve_gui::Quad q;
            q.bounds = {static_cast<float>((i * 37) % 820), static_cast<float>((i * 53) % 440), 40, 24};
            q.border = {Color{0.53f, 0.59f, 0.61f, 1}, 1, norve_gui::Radius::all(static_cast<float>(i % 8))};
            if (i % 10 == 0) q.shadow = {Color{0, 0, 0, 0.5f}, {0, 2}, 6};
            r.fill_quad(q, Color{0.14f, 0.16f, 0.17f, 1});
        }
        for (size_t i = 0; i < gpu.paragraphs.size(); ++i)
            r.fill_paragraph(gpu.paragraphs[i], {static_cast<float>((i * 71) % 780), static_cast<float>((i * 29) % 450)},
                             Color{0.83f, 0.86f, 0.87f, 1});
        for (size_t i = 0; i < gpu.drawings.size(); ++i)
            r.draw_geometry(gpu.drawings[i], {static_cast<float>((i * 97) % 800), static_cast<float>((i * 43) % 430)});
        r.render(*gpu.frame, BACKGROUND);
        finish(gpu);
    }
    state.counters["rasterized"] = static_cast<double>(gpu.renderer->path_cache().rasterized());
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

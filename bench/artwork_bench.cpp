// The artwork scene on the headless GPU at 150 % (1,296 x 714 pixels), with 20 ringed
// knobs, 3 sliders and 4 meters over a crafted package: a full composite (both stores
// redrawn whole) against an empty frame, and a one-knob partial redraw and a displays-only
// frame over the kept still frame against the full composite, all in the same run. Each
// iteration records, renders and waits for the GPU (glFinish).
#include <benchmark/benchmark.h>

#include "../tests/artwork/fixture.hpp"
#include "artwork/pipeline.hpp"

#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"

namespace {

using namespace norve_gpu;

// At a scale of 1.5 these pixels cover 864 x 476 logical units, the rectangle that frame_of gives
// to each primitive.
constexpr Viewport VIEWPORT{1296, 714, 1.5f};
constexpr Color BACKGROUND{0.115f, 0.13f, 0.14f, 1};

// The benchmarks share one instance. Members are destroyed in reverse order, so the frame and the
// renderer go before the context they were made under: keep the context first.
struct Gpu {
    std::unique_ptr<Context> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Frame> frame;
    std::vector<uint8_t> package;
    artwork::Scene scene;
    layout::ViewGeometry geometry;

    // Built on the first call, which each benchmark makes before its loop, so setup stays out of
    // the timings.
    static Gpu& get() {
        static Gpu gpu;
        return gpu;
    }

    // Knob 0 takes the given value while the other 19 stay at 0.4, so two calls that differ only
    // in knob describe a change to a single knob.
    artwork::Uniform uniform(float knob, float radiance = 2.7f) const {
        artwork::Uniform u = artwork::uniform(
            scene, geometry, [&](uint32_t id, bool) { return widgets::KnobFace{std::nullopt, id == 0 ? knob : 0.4f, 1, false}; },
            [](uint32_t) { return artwork::SliderFace{true, 0.5f}; });
        u.emission.x = radiance;
        return u;
    }
    // With keep set, no clear colour is passed and the new primitives land on the pixels already
    // in the frame. glFinish holds the call until the GPU is done, so the timing covers the
    // rendering and not just its submission.
    void frame_of(const std::vector<std::shared_ptr<const artwork::ScenePrimitive>>& primitives, bool keep) {
        renderer->begin(VIEWPORT);
        for (const auto& p : primitives) renderer->draw_primitive({0, 0, 864, 476}, p);
        renderer->render(*frame, keep ? std::nullopt : std::optional<Color>(BACKGROUND));
        glFinish();
    }
    std::vector<std::shared_ptr<const artwork::ScenePrimitive>> layers(const artwork::Uniform& u) const {
        return {artwork::scene_program(scene, u, artwork::Mode::Base).primitive,
                artwork::scene_program(scene, u, artwork::Mode::Shadow).primitive,
                artwork::scene_program(scene, u, artwork::Mode::Lit).primitive};
    }

private:
    // Without a context the constructor returns early and renderer stays null, which is what the
    // benchmarks test before they skip.
    Gpu() {
        Opened opened = open_headless();
        if (opened.context == nullptr) return;
        context = std::move(opened.context);
        std::string error;
        renderer = Renderer::create(error);
        frame = std::make_unique<Frame>(VIEWPORT.width, VIEWPORT.height);

        fixture::Payload p;
        artwork::Scene s;
        s.view = "amp";
        s.physical_sha256 = std::string(64, 'a');
        s.source_sha256 = artwork::source_fingerprint();
        s.steps = 12;
        // Both full-size images hold two texels per logical unit: 2 x 864 = 1728 and 2 x 476 =
        // 952.
        s.base = p.image(1728, 952, 1, 4, fixture::grey(128, 15));
        s.shadow = p.image(1728, 952, 1, 4, fixture::grey(256, 16));
        s.reflections = p.image(256, 96, 13, 1, fixture::grey(128, 12));
        s.thumbs = p.image(82, 62, 3, 2, [](uint32_t layer, float, float) { return layer == 1 ? fixture::grey(256, 16) : 0u; });
        s.thumb = {21, 11};
        s.thumb_sprite = {41, 31};
        s.radii = {26};
        s.meter_sizes = {{16, 6.5187f}};
        package = fixture::package(fixture::header({s}), p.bytes);
        // The scene in use is the one parsed back from the package bytes, not the s filled in
        // above.
        scene = std::get<std::vector<artwork::Scene>>(artwork::parse(package))[0];
        renderer->storage().get_or_create<artwork::ScenePipeline>(artwork::Bytes(package));

        geometry.marker = layout::MARKER;
        // Two rows of ten, the row coming from integer division: knob 13 sits at x = 60 + 75 * 3 =
        // 285, y = 120 + 150 = 270. The radius must stay one of those listed in radii.
        for (uint32_t i = 0; i < 20; ++i)
            geometry.knobs.push_back({i, {60 + 75.0f * float(i % 10), 120 + 150.0f * float(i / 10)}, 26, true});
        for (uint32_t i = 0; i < 3; ++i) geometry.sliders.push_back({{100 + 200.0f * float(i), 420, 120, 22}, 300 + i});
        for (uint32_t i = 0; i < 4; ++i) geometry.meters.push_back({{780 + 20.0f * float(i), 300, 16, 86.916f}, i, i >= 2});
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (!gpu.renderer) return state.SkipWithError("no headless GPU");
    for (auto _ : state) gpu.frame_of({}, false);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// Every frame changes the ring's colour, which every pixel of both stores depends on.
void BM_FullComposite(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (!gpu.renderer) return state.SkipWithError("no headless GPU");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The knob stays put and only the radiance alternates, so no two successive frames in the
        // loop have equal uniforms.
        gpu.frame_of(gpu.layers(gpu.uniform(0.5f, flip ? 2.7f : 2.6f)), false);
    }
}
BENCHMARK(BM_FullComposite)->Unit(benchmark::kMillisecond);

void BM_OneKnobPartialRedraw(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (!gpu.renderer) return state.SkipWithError("no headless GPU");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The radiance keeps its default here, so knob 0 alone differs between successive frames.
        gpu.frame_of(gpu.layers(gpu.uniform(flip ? 0.3f : 0.7f)), false);
    }
}
BENCHMARK(BM_OneKnobPartialRedraw)->Unit(benchmark::kMillisecond);

void BM_DisplaysOnlyFrame(benchmark::State& state) {
    Gpu& gpu = Gpu::get();
    if (!gpu.renderer) return state.SkipWithError("no headless GPU");
    // Puts the whole still picture into the shared frame first, since the loop draws over it
    // without clearing.
    gpu.frame_of(gpu.layers(gpu.uniform(0.5f)), false);
    float level = 0;
    for (auto _ : state) {
        // The level climbs by 0.1 a frame and restarts at 0 after reaching 1, so the first three
        // meters move every frame while the fourth rests at 0.5.
        level = level >= 1 ? 0 : level + 0.1f;
        gpu.frame_of({artwork::displays_program({&gpu.scene, {level, 1 - level, level, 0.5f}, std::nullopt}).primitive},
                     true);
    }
}
BENCHMARK(BM_DisplaysOnlyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

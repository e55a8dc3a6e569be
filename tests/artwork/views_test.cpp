// The editor over the product's own baked package, the one the deliverables embed: it
// validates against the four product views as they measure now, the editor picks each
// view's scene by its layout, and a headless frame of every view (small viewport: the scene
// composite is slow on a software GPU) lights exactly the whole meter bars each level
// reaches, in its role's colour, shows the scope's output trace, and equals a still frame
// with only the displays drawn over it.
#include "artwork/pipeline.hpp"

#include "support/editor_harness.hpp"
#include "support/known_displays.hpp"
#include "support/ui_harness.hpp"
#include "ui/measure_layout.hpp"
#include "../norve/gpu/headless.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test_support::EditorHarness;

TEST(ArtworkViews, TheEmbeddedPackageIsCurrentForEveryProductView) {
    ASSERT_FALSE(artwork::embedded_package().empty()) << "this test links the baked package";
    std::vector<layout::Manifest> manifests;
    for (const ui::ProductView& v : ui::PRODUCT_VIEWS) manifests.push_back(ui::measure_product_view(v));
    EXPECT_EQ(artwork::validate_manifests(manifests), std::nullopt);
    const std::vector<artwork::Scene>& scenes = artwork::scenes();
    ASSERT_EQ(scenes.size(), std::size(ui::PRODUCT_VIEWS));
    // The package lists the views by key, whatever order the bake was given them in.
    const std::vector<std::string> order{"amp", "cab-ir", "cab-model", "pedals"};
    for (size_t i = 0; i < scenes.size(); ++i) EXPECT_EQ(scenes[i].view, order[i]);
}

// A knob the host turns shows its new value in the next frame: the scene stamps its marker.
TEST(ArtworkViews, AKnobTurnedByTheHostMovesInTheScene) {
    constexpr float SCALE = 0.5f;
    gpu_test::Headless gpu;
    if (!gpu.open(432, 238)) return;
    EditorHarness h;
    ui::show_product_view(h.ui(), *h.tree, ui::PRODUCT_VIEWS[0]);
    h.tick();
    ASSERT_NE(h.ui().baked(h.cache).first, nullptr);
    // Knob 100, the first of the pre amp, has its centre at (44.875, 120) and radius 26.
    auto around_knob = [&] {
        std::vector<uint8_t> out;
        for (int y = 100; y < 140; ++y)
            for (int x = 25; x < 65; ++x) {
                const gpu_test::Rgba p = gpu.at(uint32_t(x * SCALE), uint32_t(y * SCALE));
                out.insert(out.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
            }
        return out;
    };
    std::vector<std::vector<uint8_t>> shown;
    for (double value : {0.0, 1.0}) {
        h.tree->set_normalized(100, value);
        h.tick();
        ui_harness::Harness view([&] { return h.ui().compose(h.cache, true); }, {864, 476});
        gpu.begin(SCALE);
        view.driver().runtime().draw(*gpu.renderer);
        gpu.render(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1});
        shown.push_back(around_knob());
    }
    EXPECT_NE(shown[0], shown[1]);
}

TEST(ArtworkViews, EveryViewFramePassesTheMeterAndScopeChecks) {
    constexpr float SCALE = 0.5f;
    gpu_test::Headless gpu;
    if (!gpu.open(432, 238)) return;

    for (const ui::ProductView& v : ui::PRODUCT_VIEWS) {
        EditorHarness h;
        ui::show_product_view(h.ui(), *h.tree, v);
        h.tick();
        auto [scene, geometry] = h.ui().baked(h.cache);
        ASSERT_NE(scene, nullptr) << v.key;
        EXPECT_EQ(scene->view, v.key);
        test_support::show_known_displays(h.ui());

        ui_harness::Harness view([&] { return h.ui().compose(h.cache, false); }, {864, 476});
        gpu.begin(SCALE);
        view.driver().runtime().draw(*gpu.renderer);
        gpu.render(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1});

        const std::vector<layout::Component> components = view.components();
        test_support::expect_known_displays(h.ui(), components, gpu, SCALE, v.key);

        // The per-frame path: a still frame kept, then only the displays over it, gives the
        // full frame's pixels.
        const std::vector<uint8_t> full = gpu.pixels;
        ui_harness::Harness still([&] { return h.ui().compose(h.cache, true); }, {864, 476});
        gpu.begin(SCALE);
        still.driver().runtime().draw(*gpu.renderer);
        gpu.render(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1});
        gpu.begin(SCALE);
        h.ui().draw_displays(h.cache, *gpu.renderer);
        gpu.render(std::nullopt);
        EXPECT_TRUE(gpu.pixels == full) << v.key;
    }
}

}  // namespace

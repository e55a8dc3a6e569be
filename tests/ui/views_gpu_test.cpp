// Headless frames of the four product views drawn by their own widgets (no artwork scene):
// the drawn tree reports exactly the components the measuring pass collects, the editor
// paints its background over a different clear colour, every meter lights the whole bars
// its level reaches in its role's colour, and the scope shows its output trace. One process,
// one small viewport: a software GPU draws the editor slowly.
#include "../norve/gpu/headless.hpp"
#include "support/editor_harness.hpp"
#include "support/known_displays.hpp"
#include "support/ui_harness.hpp"
#include "ui/measure_layout.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using test_support::EditorHarness;

TEST(ViewsOnGpu, PlainViewsDrawWhatTheyMeasure) {
    constexpr float SCALE = 0.5f;
    gpu_test::Headless gpu;
    if (!gpu.open(432, 238)) return;
    for (const ui::ProductView& v : ui::PRODUCT_VIEWS) {
        EditorHarness h;
        ui::show_product_view(h.ui(), *h.tree, v);
        h.cache.refresh();
        h.ui().artwork = false;
        h.tick();
        ASSERT_EQ(h.ui().layout_key(h.cache), v.key);
        test_support::show_known_displays(h.ui());
        const layout::Manifest measured = ui::resolve(h.ui(), h.cache);

        ui_harness::Harness view([&] { return h.ui().compose(h.cache, false); }, layout::LOGICAL_SIZE);
        gpu.begin(SCALE);
        view.driver().runtime().draw(*gpu.renderer);
        gpu.render(norve_gpu::Color{1, 0, 1, 1});
        EXPECT_EQ(view.components(), measured.components) << v.key;

        // The header's left margin shows the editor's own background, not the clear colour.
        EXPECT_TRUE(gpu_test::near(gpu.at(2, 2), {29, 33, 36, 255})) << v.key << " " << gpu.at(2, 2);
        test_support::expect_known_displays(h.ui(), measured.components, gpu, SCALE, v.key);
    }
}

}  // namespace

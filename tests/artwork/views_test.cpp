// The editor over our own bake of its four views: each view measured as the editor measures
// it, baked by the real baker and linked in place of the empty package. The editor picks
// each view's scene by its layout, and a headless frame of every view (small viewport: the
// scene composite is slow on a software GPU) lights exactly the whole meter bars each level
// reaches, in its role's colour, and shows the scope's output trace.
#include "artwork/pipeline.hpp"
#include "checks.hpp"

#include "bake_path.hpp"
#include "support/editor_harness.hpp"
#include "support/temp_folder.hpp"
#include "support/ui_harness.hpp"
#include "../norve/gpu/headless.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using test_support::EditorHarness;

struct View {
    const char* key;
    ui::Tab tab;
    double use_irs;
};
constexpr View VIEWS[] = {
    {"amp", ui::Tab::Amp, 0}, {"pedals", ui::Tab::Pedals, 0}, {"cab-model", ui::Tab::Cabinet, 0}, {"cab-ir", ui::Tab::Cabinet, 1}};

// The product views' state: every pedal slot holds an effect.
void show(EditorHarness& h, const View& v) {
    constexpr double EFFECTS[] = {1, 2, 3, 4, 5, 6, 1, 2};
    for (uint32_t s = 0; s < 8; ++s) h.tree->set_plain(params::ids::pedal_base(s), EFFECTS[s]);
    h.ui().tab = v.tab;
    h.set_plain(5, v.use_irs);
}

layout::Manifest measured(const View& v) {
    EditorHarness h;
    show(h, v);
    h.ui().artwork = false;
    return layout::resolve<ui::Message>(v.key, [&] { return h.ui().compose(h.cache, false); });
}

std::vector<uint8_t>& package_bytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// Bakes the four views once, before anything asks for the scenes.
std::vector<layout::Manifest> bake_once() {
    static std::vector<layout::Manifest> manifests;
    if (!manifests.empty()) return manifests;
    test_support::TempFolder folder;
    std::string command = std::string("\"") + QUORVA_BAKE_PATH + "\" \"" + (folder.path() / "views.bin").string() + "\"";
    for (const View& v : VIEWS) {
        manifests.push_back(measured(v));
        std::string text;
        layout::write_manifest_pretty(text, manifests.back());
        const fs::path file = folder.path() / (std::string(v.key) + ".json");
        std::ofstream(file, std::ios::binary) << text;
        command += " \"" + file.string() + "\"";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(folder.path() / "views.bin", std::ios::binary);
    package_bytes().assign(std::istreambuf_iterator<char>(in), {});
    return manifests;
}

TEST(ArtworkViews, TheBakeOfTheMeasuredViewsValidates) {
    const auto manifests = bake_once();
    EXPECT_EQ(artwork::validate_manifests(manifests), std::nullopt);
    EXPECT_EQ(artwork::scenes().size(), 4u);
}

TEST(ArtworkViews, EveryViewFramePassesTheMeterAndScopeChecks) {
    const auto manifests = bake_once();
    ASSERT_EQ(artwork::scenes().size(), 4u);
    constexpr float SCALE = 0.5f;
    gpu_test::Headless gpu;
    if (!gpu.open(432, 238)) return;

    // Peaks giving 7 input bars (0 dB on -27..+8), 3 (about -16.5 dB), 6 and 0 output bars
    // (-20 dB and the floor on -60..0), and a trace from -0.5 to 0.5 on every output column.
    const std::array<float, 4> peaks{1.0f, 0.15f, 0.1f, 0.0f};
    for (size_t i = 0; i < std::size(VIEWS); ++i) {
        const View& v = VIEWS[i];
        EditorHarness h;
        show(h, v);
        h.tick();
        auto [scene, geometry] = h.ui().baked(h.cache);
        ASSERT_NE(scene, nullptr) << v.key;
        EXPECT_EQ(scene->view, v.key);
        h.ui().telemetry_copy.meters = peaks;
        for (auto& p : h.ui().telemetry_copy.points) p = {0, 0, -0.5f, 0.5f};
        h.ui().telemetry_copy.points_written = 400;
        h.ui().scope_scroll.position = 400;

        ui_harness::Harness view([&] { return h.ui().compose(h.cache, false); }, {864, 476});
        gpu.begin(SCALE);
        view.driver().runtime().draw(*gpu.renderer);
        gpu.render(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1});

        const checks::Frame frame{gpu.pixels, gpu.width, SCALE};
        for (const layout::Component& c : manifests[i].components) {
            if (c.kind == "meter") {
                const uint32_t channel = layout::meter_channel(c.appearance);
                const checks::Meter m{c.id, c.bounds, ui::meter_level(peaks[channel], channel), channel < 2};
                EXPECT_EQ(checks::meter_bars(frame, m), std::nullopt) << v.key;
            }
            if (c.id == "utility.scope") {
                EXPECT_EQ(checks::scope_trace(frame, c.bounds), std::nullopt) << v.key;
            }
        }
    }
}

}  // namespace

// The package this test binary embeds.
artwork::Bytes artwork::embedded_package() { return package_bytes(); }

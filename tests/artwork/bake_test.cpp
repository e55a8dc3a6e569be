// Our baker on small measured views: the same manifests give the same bytes, and the
// package passes the parser and the check against the views it was baked from.
#include "artwork/pipeline.hpp"
#include "fixture.hpp"

#include "bake_path.hpp"
#include "support/temp_folder.hpp"
#include "../norve/gpu/headless.hpp"
#include "verification/checks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_manifest(const fs::path& p, const layout::Manifest& m) {
    std::string text;
    layout::write_manifest_pretty(text, m);
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<uint8_t> bake(const fs::path& dir, const std::string& name, const std::vector<fs::path>& manifests) {
    std::string command = std::string("\"") + QUORVA_BAKE_PATH + "\" \"" + (dir / name).string() + "\"";
    for (const auto& m : manifests) command += " \"" + m.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file_bytes(dir / name);
}

TEST(ArtworkBake, DeterministicPackageThatPassesTheChecks) {
    test_support::TempFolder folder;
    const fs::path& dir = folder.path();
    const std::vector<layout::Manifest> views{fixture::manifest("pedals"), fixture::manifest("amp", 40)};
    std::vector<fs::path> files;
    for (const auto& m : views) {
        files.push_back(dir / (m.view + ".json"));
        write_manifest(files.back(), m);
    }
    const auto first = bake(dir, "first.bin", files);
    const auto second = bake(dir, "second.bin", files);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "two bakes differ";

    auto parsed = artwork::parse(first);
    ASSERT_TRUE(std::holds_alternative<std::vector<artwork::Scene>>(parsed)) << std::get<std::string>(parsed);
    const auto& scenes = std::get<std::vector<artwork::Scene>>(parsed);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0].view, "amp");  // package order is by view
    EXPECT_EQ(scenes[0].radii, (std::vector<float>{20, 26}));
    EXPECT_EQ(scenes[0].reflections.layers, 2 * 12 + 1u);
    EXPECT_EQ(scenes[0].base.width, 1728u);
    EXPECT_EQ(scenes[0].base.levels.size(), 4u);
    EXPECT_EQ(scenes[0].thumbs.width, 82u);
    EXPECT_EQ(scenes[0].reflections.levels, scenes[1].reflections.levels) << "the library is stored once";
    EXPECT_EQ(artwork::validate_manifests(first, views), std::nullopt);

    // A view that moved after the bake is stale.
    EXPECT_EQ(artwork::validate_manifests(first, {fixture::manifest("amp", 52)}), "Stale artwork geometry: amp");
}

// The baked meters light whole bars: a bar is bright (some channel at least 161) exactly
// when the level reaches it, in blue for an input and orange for an output.
TEST(ArtworkBake, MetersLightWholeBarsInTheirColours) {
    test_support::TempFolder folder;
    const layout::Manifest view = fixture::manifest("amp");
    write_manifest(folder.path() / "amp.json", view);
    const auto package = bake(folder.path(), "amp.bin", {folder.path() / "amp.json"});
    auto parsed = artwork::parse(package);
    ASSERT_TRUE(std::holds_alternative<std::vector<artwork::Scene>>(parsed));
    const artwork::Scene& scene = std::get<std::vector<artwork::Scene>>(parsed)[0];
    const layout::ViewGeometry g = layout::ViewGeometry::from_manifest(view);

    gpu_test::Headless gpu;
    if (!gpu.open(864, 476)) return;
    gpu.renderer->storage().get_or_create<artwork::ScenePipeline>(artwork::Bytes(package));
    const artwork::Uniform u = artwork::uniform(
        scene, g, [](uint32_t, bool) { return widgets::KnobFace{std::nullopt, 0.5f, 1, false}; },
        [](uint32_t) { return artwork::SliderFace{true, 0.5f}; });
    // Peaks by channel: the input at -7.75 dB lights 5 of its bars, the output at 0 dB all 10.
    const std::array<float, 4> peaks{0.4102f, 0, 1.0f, 0};
    const std::array<float, 4> levels{ui::meter_level(peaks[0], 0), ui::meter_level(peaks[2], 2), 0, 0};
    gpu.begin(1);
    for (auto mode : {artwork::Mode::Base, artwork::Mode::Shadow, artwork::Mode::Lit})
        gpu.renderer->draw_primitive({0, 0, 864, 476}, artwork::scene_program(scene, u, mode).primitive);
    gpu.renderer->draw_primitive({0, 0, 864, 476}, artwork::displays_program({&scene, levels, std::nullopt}).primitive);
    gpu.render(norve_gpu::Color{0.115f, 0.13f, 0.14f, 1});

    EXPECT_EQ(verification::check_meters(view.components, peaks, gpu.pixels, gpu.width, gpu.frame->height(), 1, "amp"),
              std::nullopt);
}

}  // namespace

// The artwork baker: reads the layout manifests of the editor's views and writes the
// artwork package the program embeds. Usage: quorva_bake PACKAGE MANIFEST...
//
// Every view is baked at 2 texels per point with 4 mip levels of base and shadow; the
// reflection library (12 ring layers per knob radius, one layer per meter bar size) and
// the slider thumb's sprite are shared by all views and stored once. The bake is flat
// shading (lighting.cpp) and deterministic: one thread, no clocks, so the same manifests
// and sources always give the same bytes. Each scene carries the fingerprint of these four
// sources, which the program checks against the copies it embeds.
#include "package.cpp"
#include "scene.cpp"
#include "lighting.cpp"

#include "artwork/package.hpp"
#include "layout/digest.hpp"

#include <cstdio>
#include <exception>
#include <fstream>

namespace bake {

constexpr float SCALE = 2;
constexpr size_t BASE_LEVELS = 4, THUMB_LEVELS = 2;

Radiance reflection_library(const Profile& p, const Families& f) {
    const uint32_t knob_layers = p.steps * uint32_t(f.radii.size());
    Radiance out = blank(p.resolution[0], p.resolution[1], knob_layers + uint32_t(f.meter_sizes.size()));
    // With flat shading the ring's light scales with the knob, so every radius family
    // holds the same layers.
    for (uint32_t family = 0; family < f.radii.size(); ++family)
        for (uint32_t k = 0; k < p.steps; ++k) ring_layer(out, family * p.steps + k, p, float(k + 1) / float(p.steps));
    for (uint32_t j = 0; j < f.meter_sizes.size(); ++j) meter_layer(out, knob_layers + j, p, f.meter_sizes[j]);
    return out;
}

std::vector<uint8_t> bake(std::vector<View> views) {
    if (views.empty()) throw std::runtime_error("no views to bake");
    std::sort(views.begin(), views.end(), [](const View& a, const View& b) { return a.view < b.view; });
    const Profile& p = views.front().profile;
    const Families f = families(views);
    const std::array<float, 2> sprite{std::round(p.thumb_size[0] + 2 * p.thumb_margin),
                                      std::round(p.thumb_size[1] + 2 * p.thumb_margin)};

    Payload payload;
    std::vector<uint8_t> library;
    const auto reflections = payload.add(reflection_library(p, f), 1, library);
    const auto thumbs = payload.add(thumb_sprite(p, sprite, SCALE), THUMB_LEVELS, library);
    const std::string source = artwork::source_fingerprint();

    nlohmann::ordered_json scenes = nlohmann::ordered_json::array();
    for (const View& v : views) {
        std::vector<uint8_t> own;
        const Radiance base = base_image(v, SCALE);
        const auto base_json = payload.add(base, BASE_LEVELS, own);
        const auto shadow_json = payload.add(blank(base.width, base.height, 1, {1, 1, 1}), BASE_LEVELS, own);
        own.insert(own.end(), library.begin(), library.end());
        nlohmann::ordered_json meters = nlohmann::ordered_json::array();
        for (const auto& m : f.meter_sizes) meters.push_back({m[0], m[1]});
        scenes.push_back({{"view", v.view},
                          {"physical_sha256", v.physical_sha256},
                          {"source_sha256", source},
                          {"payload_sha256", layout::sha256_hex(own)},
                          {"steps", p.steps},
                          {"base", base_json},
                          {"shadow", shadow_json},
                          {"reflections", reflections},
                          {"thumbs", thumbs},
                          {"thumb", p.thumb_size},
                          {"thumb_sprite", sprite},
                          {"radii", f.radii},
                          {"meter_sizes", meters},
                          {"format", "rgb9e5ufloat"},
                          {"row_origin", "top-left"},
                          {"base_color_space", "scene-linear"},
                          {"shadow_color_space", "display-linear multiplicative"}});
    }
    return package_bytes({{"scenes", scenes}, {"schema", artwork::SCHEMA}}, payload.bytes);
}

}  // namespace bake

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: quorva_bake PACKAGE MANIFEST...\n", stderr);
        return 2;
    }
    try {
        std::vector<bake::View> views;
        for (int i = 2; i < argc; ++i) views.push_back(bake::read_view(argv[i]));
        const std::vector<uint8_t> bytes = bake::bake(std::move(views));
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorva_bake: %s\n", e.what());
        return 1;
    }
    return 0;
}

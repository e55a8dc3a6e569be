// The scene description of the artwork baker: what it reads of a layout manifest (the
// view's key, its physical fingerprint, its logical size and the physical layout's
// surfaces and profile) and the reflection families that every view shares.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bake {

using Bounds = std::array<float, 4>;  // x, y, width, height in logical points

struct Surface {
    std::string kind;        // "panel", "section", "groove", "knob", "slider", "meter"
    std::string appearance;  // "graphite", "aluminum-ring", "input-left", ...
    Bounds bounds{};
};

// The profile values the baker draws with.
struct Profile {
    std::array<float, 2> thumb_size{};
    float thumb_margin = 0;
    float ring_radius = 0, ring_half_width = 0, ring_start = 0, ring_sweep = 0;  // degrees
    std::array<float, 3> ring_radiance{};
    float reflection_extent = 0;
    std::array<float, 2> knots{}, rows{};
    std::array<uint32_t, 2> resolution{};
    uint32_t steps = 0;
    uint32_t meter_bars = 0;
    float meter_gap = 0;
    float meter_reflection_extent = 0;
};

struct View {
    std::string view;
    std::string physical_sha256;
    std::array<float, 2> size{};
    Profile profile;
    std::vector<Surface> surfaces;
};

View read_view(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto m = nlohmann::json::parse(text);
    const auto& physical = m.at("physical");
    const auto& p = physical.at("profile");
    View v;
    v.view = m.at("view").get<std::string>();
    v.physical_sha256 = m.at("physical_sha256").get<std::string>();
    v.size = m.at("logical_size").get<std::array<float, 2>>();
    Profile& f = v.profile;
    f.thumb_size = p.at("thumb_size").get<std::array<float, 2>>();
    f.thumb_margin = p.at("thumb_margin").get<float>();
    f.ring_radius = p.at("ring_radius").get<float>();
    f.ring_half_width = p.at("ring_half_width").get<float>();
    f.ring_start = p.at("ring_start").get<float>();
    f.ring_sweep = p.at("ring_sweep").get<float>();
    f.ring_radiance = p.at("ring_radiance").get<std::array<float, 3>>();
    f.reflection_extent = p.at("reflection_extent").get<float>();
    f.knots = p.at("reflection_radial_knots").get<std::array<float, 2>>();
    f.rows = p.at("reflection_radial_rows").get<std::array<float, 2>>();
    f.resolution = p.at("reflection_resolution").get<std::array<uint32_t, 2>>();
    f.steps = p.at("reflection_steps").get<uint32_t>();
    f.meter_bars = p.at("meter_bars").get<uint32_t>();
    f.meter_gap = p.at("meter_gap").get<float>();
    f.meter_reflection_extent = p.at("meter_reflection_extent").get<float>();
    for (const auto& s : physical.at("surfaces"))
        v.surfaces.push_back({s.at("kind").get<std::string>(), s.at("appearance").get<std::string>(),
                              s.at("bounds").get<Bounds>()});
    return v;
}

// The shared reflection library's families: the radius of every ringed knob and the bar
// size of every meter, over all views, each once and in increasing order.
struct Families {
    std::vector<float> radii;
    std::vector<std::array<float, 2>> meter_sizes;
};

Families families(const std::vector<View>& views) {
    Families out;
    auto add = [](auto& list, auto value) {
        if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    };
    for (const View& v : views)
        for (const Surface& s : v.surfaces) {
            if (s.kind == "knob" && s.appearance == "aluminum-ring") add(out.radii, s.bounds[2] * 0.5f);
            if (s.kind == "meter") {
                const float bar = (1 - v.profile.meter_gap) * s.bounds[3] / float(v.profile.meter_bars);
                add(out.meter_sizes, std::array<float, 2>{s.bounds[2], bar});
            }
        }
    std::sort(out.radii.begin(), out.radii.end());
    std::sort(out.meter_sizes.begin(), out.meter_sizes.end());
    return out;
}

}  // namespace bake

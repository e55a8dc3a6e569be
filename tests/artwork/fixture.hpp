// Packages crafted in the tests: scenes described as artwork::Scene values whose images get
// levels of one repeated texel word, compressed into a payload, and a header written as
// JSON from the same values (so a test can break any field, or the JSON itself).
#pragma once

#include "artwork/package.hpp"
#include "layout/digest.hpp"
#include "layout/manifest.hpp"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace fixture {

using Json = nlohmann::ordered_json;

inline std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

struct Payload {
    std::vector<uint8_t> bytes;

    artwork::Level add(const std::vector<uint8_t>& compressed) {
        artwork::Level l{bytes.size(), compressed.size()};
        bytes.insert(bytes.end(), compressed.begin(), compressed.end());
        return l;
    }
    // An image whose every texel of every level is `texel`.
    artwork::Image image(uint32_t width, uint32_t height, uint32_t layers, size_t levels, uint32_t texel = 0) {
        return image(width, height, layers, levels, [=](uint32_t, float, float) { return texel; });
    }
    // An image whose texels are texel(layer, u, v), u and v the texel centre in 0..1.
    template <class F>
    artwork::Image image(uint32_t width, uint32_t height, uint32_t layers, size_t levels, F texel) {
        artwork::Image i{width, height, layers, {}};
        for (size_t l = 0; l < levels; ++l) {
            const uint32_t w = width >> l, h = height >> l;
            std::vector<uint8_t> raw;
            raw.reserve(i.level_size(l));
            for (uint32_t layer = 0; layer < layers; ++layer)
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t t = texel(layer, (x + 0.5f) / float(w), (y + 0.5f) / float(h));
                        for (int b = 0; b < 4; ++b) raw.push_back(static_cast<uint8_t>(t >> (8 * b)));
                    }
            i.levels.push_back(add(deflate_bytes(raw)));
        }
        return i;
    }
};

// The RGB9E5 word of a grey m x 2^(e - 24): 0.25 is (128, 15), 0.5 (256, 15), 1 (256, 16).
inline constexpr uint32_t grey(uint32_t m, uint32_t e) { return m | m << 9 | m << 18 | e << 27; }

inline Json to_json(const artwork::Image& i) {
    Json levels = Json::array();
    for (const auto& l : i.levels) levels.push_back({{"offset", l.offset}, {"length", l.length}});
    return {{"width", i.width}, {"height", i.height}, {"layers", i.layers}, {"levels", levels}};
}

inline Json to_json(const artwork::Scene& s) {
    Json meters = Json::array();
    for (const auto& m : s.meter_sizes) meters.push_back({m[0], m[1]});
    return {{"view", s.view},
            {"physical_sha256", s.physical_sha256},
            {"source_sha256", s.source_sha256},
            {"payload_sha256", s.payload_sha256},
            {"steps", s.steps},
            {"base", to_json(s.base)},
            {"shadow", to_json(s.shadow)},
            {"reflections", to_json(s.reflections)},
            {"thumbs", to_json(s.thumbs)},
            {"thumb", {s.thumb[0], s.thumb[1]}},
            {"thumb_sprite", {s.thumb_sprite[0], s.thumb_sprite[1]}},
            {"radii", s.radii},
            {"meter_sizes", meters}};
}

inline Json header(const std::vector<artwork::Scene>& scenes, uint32_t schema = artwork::SCHEMA) {
    Json list = Json::array();
    for (const auto& s : scenes) list.push_back(to_json(s));
    return {{"scenes", list}, {"schema", schema}};
}

// Magic, H, the header text as given, the payload.
inline std::vector<uint8_t> package(const std::string& header_text, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(artwork::MAGIC, artwork::MAGIC + 8);
    const auto h = static_cast<uint32_t>(header_text.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(h >> (8 * i)));
    out.insert(out.end(), header_text.begin(), header_text.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> package(const Json& header, const std::vector<uint8_t>& payload) {
    return package(header.dump(), payload);
}

// A small valid scene: 8 x 4 base and shadow with 2 levels, steps 2, one knob family and
// one meter family (3 reflection layers of 4 x 4), a 2 x 1 thumb in a 4 x 2 sprite stored
// at 2 texels per point.
inline artwork::Scene small_scene(Payload& p, std::string view = "amp") {
    artwork::Scene s;
    s.view = std::move(view);
    s.physical_sha256 = std::string(64, 'a');
    s.source_sha256 = artwork::source_fingerprint();
    s.payload_sha256 = std::string(64, '0');
    s.steps = 2;
    s.base = p.image(8, 4, 1, 2);
    s.shadow = p.image(8, 4, 1, 2);
    s.reflections = p.image(4, 4, 3, 1);
    s.thumbs = p.image(8, 4, 3, 1);
    s.thumb = {2, 1};
    s.thumb_sprite = {4, 2};
    s.radii = {26};
    s.meter_sizes = {{16, 6.5187f}};
    return s;
}

// The checksum a scene carries: SHA-256 over its compressed levels in image order.
inline std::string payload_sha256(const artwork::Scene& s, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> all;
    for (const auto* i : {&s.base, &s.shadow, &s.reflections, &s.thumbs})
        for (const auto& l : i->levels) all.insert(all.end(), payload.begin() + l.offset, payload.begin() + l.offset + l.length);
    return layout::sha256_hex(all);
}

// A measured view with a ringed knob, a slider and two meters on one panel.
inline layout::Manifest manifest(std::string view, float knob_width = 52) {
    std::vector<layout::Component> cs;
    layout::Component panel("amp.panel", "panel", "graphite");
    panel.bounds = {0, 0, 864, 476};
    layout::Component knob("parameter.1.knob", "knob", "aluminum-ring");
    knob.parameter = 1;
    knob.bounds = {100, 100, knob_width, knob_width};
    layout::Component slider("parameter.304.slider", "slider", "aluminum-thumb");
    slider.parameter = 304;
    slider.bounds = {200, 100, 120, 22};
    layout::Component meter("utility.meter.input-left", "meter", "input-left");
    meter.bounds = {400, 100, 16, 86.916f};
    layout::Component output("utility.meter.output-left", "meter", "output-left");
    output.bounds = {430, 100, 16, 86.916f};
    cs = {panel, knob, slider, meter, output};
    return layout::Manifest::from_components(std::move(view), cs);
}

}  // namespace fixture

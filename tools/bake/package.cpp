// The package writer of the artwork baker: the shared-exponent texel encoding, the zlib
// level streams and the package bytes ("QUORVA03", header length, JSON header, payload).
// Everything here is a pure function of its input, so two bakes give identical bytes.
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bake {

using Rgb = std::array<float, 3>;

// Unsigned RGB with one 5-bit exponent (bias 15) shared by three 9-bit mantissas, red in
// the low bits. Values round to the nearest representable one; negatives and NaN become 0,
// anything above the largest value saturates.
uint32_t rgb9e5(const Rgb& c) {
    constexpr int MANTISSA = 9, BIAS = 15, MAX_EXPONENT = 31;
    constexpr float LARGEST = float((1 << MANTISSA) - 1) / float(1 << MANTISSA) * float(1 << (MAX_EXPONENT - BIAS));
    Rgb v;
    for (int i = 0; i < 3; ++i) v[i] = c[i] > 0 ? std::min(c[i], LARGEST) : 0.0f;  // NaN fails c > 0
    const float largest = std::max({v[0], v[1], v[2]});
    int exponent = 0;
    if (largest > 0) {
        std::frexp(largest, &exponent);  // largest = f x 2^exponent, f in [0.5, 1)
    }
    int shared = std::max(-BIAS - 1, exponent - 1) + 1 + BIAS;
    auto step = [&](int e) { return std::ldexp(1.0, e - BIAS - MANTISSA); };
    if (std::floor(largest / step(shared) + 0.5) == double(1 << MANTISSA)) ++shared;
    uint32_t word = uint32_t(shared) << 27;
    for (int i = 0; i < 3; ++i) word |= uint32_t(std::floor(v[i] / step(shared) + 0.5)) << (MANTISSA * i);
    return word;
}

std::vector<uint8_t> deflate_level(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress a level");
    out.resize(size);
    return out;
}

// Linear radiance images, layer after layer, rows top down.
struct Radiance {
    uint32_t width = 0, height = 0, layers = 0;
    std::vector<Rgb> texels;
    Rgb& at(uint32_t layer, uint32_t x, uint32_t y) { return texels[(size_t(layer) * height + y) * width + x]; }
    const Rgb& at(uint32_t layer, uint32_t x, uint32_t y) const {
        return texels[(size_t(layer) * height + y) * width + x];
    }
};

Radiance blank(uint32_t width, uint32_t height, uint32_t layers, Rgb fill = {0, 0, 0}) {
    return {width, height, layers, std::vector<Rgb>(size_t(width) * height * layers, fill)};
}

// The next mip level: each texel the mean of the 2 x 2 it covers, in linear radiance.
Radiance halved(const Radiance& r) {
    Radiance out = blank(r.width / 2, r.height / 2, r.layers);
    for (uint32_t l = 0; l < r.layers; ++l)
        for (uint32_t y = 0; y < out.height; ++y)
            for (uint32_t x = 0; x < out.width; ++x)
                for (int c = 0; c < 3; ++c)
                    out.at(l, x, y)[c] = (r.at(l, 2 * x, 2 * y)[c] + r.at(l, 2 * x + 1, 2 * y)[c] +
                                          r.at(l, 2 * x, 2 * y + 1)[c] + r.at(l, 2 * x + 1, 2 * y + 1)[c]) * 0.25f;
    return out;
}

std::vector<uint8_t> encoded(const Radiance& r) {
    std::vector<uint8_t> raw;
    raw.reserve(r.texels.size() * 4);
    for (const Rgb& t : r.texels) {
        const uint32_t w = rgb9e5(t);
        for (int b = 0; b < 4; ++b) raw.push_back(uint8_t(w >> (8 * b)));
    }
    return raw;
}

// The payload as it grows, and where each level landed in it.
struct Payload {
    std::vector<uint8_t> bytes;

    // Every level of an image, level 0 first, as the header's image record.
    nlohmann::ordered_json add(Radiance image, size_t levels, std::vector<uint8_t>& scene_bytes) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        const uint32_t width = image.width, height = image.height, layers = image.layers;
        for (size_t l = 0; l < levels; ++l) {
            if (l > 0) image = halved(image);
            const std::vector<uint8_t> stream = deflate_level(encoded(image));
            list.push_back({{"offset", bytes.size()}, {"length", stream.size()}});
            bytes.insert(bytes.end(), stream.begin(), stream.end());
            scene_bytes.insert(scene_bytes.end(), stream.begin(), stream.end());
        }
        return {{"width", width}, {"height", height}, {"layers", layers}, {"levels", list}};
    }
};

std::vector<uint8_t> package_bytes(const nlohmann::ordered_json& header, const std::vector<uint8_t>& payload) {
    const std::string text = header.dump();
    std::vector<uint8_t> out{'Q', 'U', 'O', 'R', 'V', 'A', '0', '3'};
    const auto h = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(h >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace bake

// The artwork package: the pre-rendered, lit images of every editor view, baked offline by
// tools/bake (Blender scripts, run by scripts/bake-artwork.sh) and embedded in the program
// as one binary blob, assets/artwork/package.bin.
//
// Bytes: "QUORVA03", a little-endian u32 H, H bytes of JSON header (the Package record),
// then the payload: zlib streams of image levels addressed by offset from the payload's
// start (12 + H, a scene's data_start). A level inflates to layers x (width >> l) x
// (height >> l) RGB9E5 texels of 4 bytes, layer after layer, rows top down.
//
// parse() checks everything except the pixels themselves in a fixed order and refuses with
// the first failing check's message; records may be JSON objects (unknown keys ignored,
// every listed key required, none repeated) or arrays of their values in field order.
// Every offset is computed in 64 bits and bounded by the package before anything is read.
// Pixels are inflated only on demand, one level at a time (Image::texels).
//
// A package belongs to the four bake scripts embedded in this build: every scene's
// source_sha256 must equal source_fingerprint(), so a package is baked by the scripts it
// ships with. scenes() parses the embedded package once per process (any thread; concurrent
// first callers share one parse); a failure is reported once on stderr and leaves the list
// empty, and every editor then draws its plain widgets.
#pragma once

#include "layout/manifest.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace artwork {

inline constexpr char MAGIC[8] = {'Q', 'U', 'O', 'R', 'V', 'A', '0', '3'};
inline constexpr uint32_t SCHEMA = 6;
// The editor's logical width, which a bake's scale is measured against.
inline constexpr float LOGICAL_WIDTH = 864;

using Bytes = std::span<const uint8_t>;

struct Level {
    uint64_t offset = 0;  // from the payload's start
    uint64_t length = 0;  // compressed bytes
    bool operator==(const Level&) const = default;
};

struct Image {
    uint32_t width = 0, height = 0;  // texels of level 0
    uint32_t layers = 0;
    std::vector<Level> levels;  // level 0 first
    bool operator==(const Image&) const = default;

    // Bytes one level inflates to: (width >> l) x (height >> l) x layers x 4.
    uint64_t level_size(size_t level) const;
    // One level inflated, exactly level_size(level) bytes, or the message. The level must
    // exist (a larger index stops the program). The first form reads the embedded package.
    std::variant<std::vector<uint8_t>, std::string> texels(uint64_t data_start, size_t level) const;
    std::variant<std::vector<uint8_t>, std::string> texels(Bytes package, uint64_t data_start, size_t level) const;
};

struct Scene {
    std::string view;             // the layout key
    std::string physical_sha256;  // the layout it was baked from: the editor's lookup key
    std::string source_sha256;    // the bake scripts that made it
    std::string payload_sha256;   // over its compressed levels, base, shadow, reflections, thumbs
    uint32_t steps = 0;           // ring-brightness steps per knob reflection family
    Image base;                   // scene-linear radiance, 1 layer
    Image shadow;                 // display-linear, multiplied, 1 layer
    Image reflections;            // steps x radii knob layers, then one layer per meter family
    Image thumbs;                 // radiance, cast shadow, coverage
    std::array<float, 2> thumb{};         // the slider thumb in points
    std::array<float, 2> thumb_sprite{};  // the area its sprite covers, in points
    std::vector<float> radii;             // knob reflection families, strictly increasing
    std::vector<std::array<float, 2>> meter_sizes;  // (width, bar height) per meter family
    uint64_t data_start = 0;      // not in the JSON: where the payload starts
    bool operator==(const Scene&) const = default;
};

// The whole package; an empty input is an empty list.
std::variant<std::vector<Scene>, std::string> parse(Bytes package);

// The compressed bytes of one level, bounded by the package.
std::variant<Bytes, std::string> level_bytes(Bytes package, uint64_t data_start, uint64_t offset, uint64_t length);

// SHA-256 over the four embedded bake scripts, each as its file name, a zero byte and its
// text; 64 lower-case hexadecimal digits.
std::string source_fingerprint();

// The embedded package (empty when the build has none).
Bytes embedded_package();

// The scenes of the embedded package, parsed on the first call.
const std::vector<Scene>& scenes();

// Whether a baked size (a radius, a sprite or meter extent) is the measured one: the package
// stores sizes rounded, so they match within a hundredth of a pixel.
bool same_size(float baked, float measured);

// The standalone tools' check of a package against the measured views: checksums, every
// level inflating, and each manifest's view baked from its current layout with the
// families its knobs, sliders and meters need. Nothing when it passes; else the message.
std::optional<std::string> validate_manifests(const std::vector<layout::Manifest>& manifests);
std::optional<std::string> validate_manifests(Bytes package, const std::vector<layout::Manifest>& manifests);

}  // namespace artwork

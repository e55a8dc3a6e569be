/*
 * Turns the bytes of an artwork package into scenes and checks them before use. parse reads the
 * signature and the JSON header through Reader, then check_scene tests the layer counts, geometry
 * and byte ranges of each scene without inflating pixels. The pixels stay compressed in the
 * package: images hold offsets relative to data_start, and texels inflates one level when asked.
 * validate_manifests goes further, hashing the stored bytes, inflating the levels and matching
 * each measured view to a scene. Bad package data comes back as an error text, while asking for a
 * level that does not exist stops the program.
 */
#include "artwork/package.hpp"

#include "artwork/sources.hpp"
#include "layout/digest.hpp"

#include "norve/core/fail.hpp"
#include "norve/utils/strict_json.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace artwork {

namespace {

using Json = norve_utils::strict_json::Json;

// Decoding the header: each record from its object or its array form, with the path of the
// first value that is missing or of the wrong type as the error.
struct Reader {
    // Keeps the first failure: later calls to fail leave it alone, so the message names the
    // innermost path, such as scenes[0].base.width.
    std::string error;

    // Returns false in both cases, so a reader can report and leave in one statement.
    bool fail(const std::string& path) {
        if (error.empty()) error = fmt::format("Artwork header: {} is missing or has the wrong type", path);
        return false;
    }

    // The record's values in field order, or nothing (and the error) when it has another shape.
    std::optional<std::vector<const Json*>> record(const Json& v, std::span<const char* const> keys,
                                                   const std::string& path) {
        // The pointers lead into v, so the JSON value must outlive the result.
        std::vector<const Json*> out;
        if (v.is_array()) {
            // The array form names no fields, so the length must match exactly and position gives
            // the meaning: [0, 512] read as a Level is offset 0 and length 512.
            if (v.size() != keys.size()) {
                fail(path);
                return std::nullopt;
            }
            for (const Json& e : v) out.push_back(&e);
            return out;
        }
        if (!v.is_object()) {
            fail(path);
            return std::nullopt;
        }
        // Object fields are looked up by name, whatever order they were written in; keys outside
        // the list are passed over.
        for (const char* key : keys) {
            auto found = v.find(key);
            if (found == v.end()) {
                fail(path + "." + key);
                return std::nullopt;
            }
            out.push_back(&*found);
        }
        return out;
    }

    bool read(const Json& v, uint32_t& out, const std::string& path) {
        // Negative and fractional numbers fail the type test. The range is tested before the cast,
        // so 4294967296 is refused instead of becoming 0.
        if (!v.is_number_unsigned() || v.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) return fail(path);
        out = static_cast<uint32_t>(v.get<uint64_t>());
        return true;
    }
    bool read(const Json& v, uint64_t& out, const std::string& path) {
        if (!v.is_number_unsigned()) return fail(path);
        out = v.get<uint64_t>();
        return true;
    }
    bool read(const Json& v, float& out, const std::string& path) {
        if (!v.is_number()) return fail(path);
        out = static_cast<float>(v.get<double>());
        return true;
    }
    bool read(const Json& v, std::string& out, const std::string& path) {
        if (!v.is_string()) return fail(path);
        out = v.get<std::string>();
        return true;
    }
    template <size_t N>
    bool read(const Json& v, std::array<float, N>& out, const std::string& path) {
        if (!v.is_array() || v.size() != N) return fail(path);
        for (size_t i = 0; i < N; ++i)
            if (!read(v[i], out[i], fmt::format("{}[{}]", path, i))) return false;
        return true;
    }
    template <class T>
    bool read(const Json& v, std::vector<T>& out, const std::string& path) {
        if (!v.is_array()) return fail(path);
        // Sized once before the loop. Overload resolution on T picks the element reader, which
        // lets lists of scenes, levels, floats and float pairs share this code.
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!read(v[i], out[i], fmt::format("{}[{}]", path, i))) return false;
        return true;
    }
    bool read(const Json& v, Level& out, const std::string& path) {
        static constexpr const char* KEYS[] = {"offset", "length"};
        auto m = record(v, KEYS, path);
        return m && read(*(*m)[0], out.offset, path + ".offset") && read(*(*m)[1], out.length, path + ".length");
    }
    bool read(const Json& v, Image& out, const std::string& path) {
        static constexpr const char* KEYS[] = {"width", "height", "layers", "levels"};
        auto m = record(v, KEYS, path);
        return m && read(*(*m)[0], out.width, path + ".width") && read(*(*m)[1], out.height, path + ".height") &&
               read(*(*m)[2], out.layers, path + ".layers") && read(*(*m)[3], out.levels, path + ".levels");
    }
    bool read(const Json& v, Scene& s, const std::string& path) {
        // A name's position in KEYS is also its index in f and in at(), and its place in the array
        // form, so moving a name means renumbering the reads below.
        static constexpr const char* KEYS[] = {"view",       "physical_sha256", "source_sha256", "payload_sha256",
                                               "steps",      "base",            "shadow",        "reflections",
                                               "thumbs",     "thumb",           "thumb_sprite",  "radii",
                                               "meter_sizes"};
        auto m = record(v, KEYS, path);
        if (!m) return false;
        const auto& f = *m;
        auto at = [&](size_t i) { return path + "." + KEYS[i]; };
        return read(*f[0], s.view, at(0)) && read(*f[1], s.physical_sha256, at(1)) &&
               read(*f[2], s.source_sha256, at(2)) && read(*f[3], s.payload_sha256, at(3)) &&
               read(*f[4], s.steps, at(4)) && read(*f[5], s.base, at(5)) && read(*f[6], s.shadow, at(6)) &&
               read(*f[7], s.reflections, at(7)) && read(*f[8], s.thumbs, at(8)) && read(*f[9], s.thumb, at(9)) &&
               read(*f[10], s.thumb_sprite, at(10)) && read(*f[11], s.radii, at(11)) &&
               read(*f[12], s.meter_sizes, at(12));
    }
};

struct Package {
    std::vector<Scene> scenes;
    uint32_t schema = 0;
};

// Decodes the header text into a Package. The reads are chained so that the first failure ends
// them, and r.error is filled whenever it is returned.
std::variant<Package, std::string> read_header(std::string_view text) {
    auto json = norve_utils::strict_json::parse(text, text.size());
    if (!json) return std::string("Artwork header is not one well-formed JSON value without repeated keys");
    static constexpr const char* KEYS[] = {"scenes", "schema"};
    Reader r;
    Package p;
    auto m = r.record(*json, KEYS, "package");
    if (!m || !r.read(*(*m)[0], p.scenes, "scenes") || !r.read(*(*m)[1], p.schema, "schema")) return r.error;
    return p;
}

// Infinity is greater than zero, so the finite test is needed to refuse it.
bool positive(float v) { return std::isfinite(v) && v > 0; }

// Exact, with lengths included; the tolerance of same_size is for comparing baked with measured
// sizes, not two baked scenes.
bool same_floats(std::span<const float> a, std::span<const float> b) { return std::ranges::equal(a, b); }

// The first problem of one scene, checked in the order the messages are documented.
std::optional<std::string> check_scene(const Scene& s, Bytes package, uint64_t data_start) {
    const auto radii = static_cast<uint32_t>(s.radii.size());
    const auto meters = static_cast<uint32_t>(s.meter_sizes.size());
    // The reflection image holds steps layers for each radius and then one for each meter size: 8
    // steps, 3 radii and 2 meter sizes make 26. uniform() in backdrop.cpp derives its meter layer
    // numbers from this order.
    if (s.steps < 2 || s.steps > 32 || s.base.layers != 1 || s.shadow.layers != 1 || s.thumbs.layers != 3 ||
        s.reflections.layers != s.steps * radii + meters)
        return "Invalid artwork layers";

    bool geometry = !s.radii.empty() && s.base.width == s.shadow.width && s.base.height == s.shadow.height;
    for (size_t i = 0; i < s.radii.size(); ++i) {
        geometry = geometry && positive(s.radii[i]);
        // Radii must rise strictly, which also rules out duplicates.
        if (i > 0) geometry = geometry && s.radii[i - 1] < s.radii[i];
    }
    for (const auto& m : s.meter_sizes) geometry = geometry && positive(m[0]) && positive(m[1]);
    if (!geometry) return "Invalid artwork geometry";

    // The sprite must be larger than the thumb on both axes, because the thumb sits centred inside
    // it with a margin around it.
    if (!positive(s.thumb[0]) || !positive(s.thumb[1]) || !positive(s.thumb_sprite[0]) ||
        !(s.thumb[1] < s.thumb_sprite[1]) || !(s.thumb[0] < s.thumb_sprite[0]) || !positive(s.thumb_sprite[1]))
        return "Invalid slider thumb family";

    // Both axes need the same whole factor: a 20 by 28 sprite in an 80 by 112 image gives 4 and 4,
    // while 90 by 126 gives 4.5 and is refused.
    const float rx = static_cast<float>(s.thumbs.width) / s.thumb_sprite[0];
    const float ry = static_cast<float>(s.thumbs.height) / s.thumb_sprite[1];
    if (rx != ry || std::floor(rx) != rx) return "Slider thumb sprite is not a whole number of texels per pixel";

    // Base and shadow share one mip level in Uniform::sampling, so they need the same number of
    // levels.
    if (s.base.levels.size() != s.shadow.levels.size()) return "Invalid artwork geometry";

    for (const Image* image : {&s.base, &s.shadow, &s.reflections, &s.thumbs}) {
        const Image& i = *image;
        uint64_t area = 0;
        // The limit of 16 levels is tested before the shift below, which keeps the shift inside 32
        // bits.
        bool dimensions = i.width != 0 && i.height != 0 && !i.levels.empty() && i.levels.size() <= 16 && i.layers != 0;
        if (dimensions) {
            // A level has half the sides of the one before, so the sides must divide by unit for
            // the shifts in level_size to be exact. With 4 levels unit is 8: 1000 by 600 passes
            // and ends at 125 by 75, while a width of 1004 does not.
            const uint32_t unit = 1u << (i.levels.size() - 1);
            // The chained products also prove that the byte count of level 0, the largest, fits 64
            // bits, so level_size cannot wrap for an accepted image.
            dimensions = i.width % unit == 0 && i.height % unit == 0 &&
                         !__builtin_mul_overflow(uint64_t(i.width), uint64_t(i.height), &area) &&
                         !__builtin_mul_overflow(area, uint64_t(i.layers), &area) &&
                         !__builtin_mul_overflow(area, uint64_t(4), &area);
        }
        if (!dimensions) return "Invalid artwork image dimensions";
        for (const Level& l : i.levels) {
            // Testing the ranges here lets validate_manifests slice the same ranges later without
            // handling an error.
            auto bytes = level_bytes(package, data_start, l.offset, l.length);
            if (auto* e = std::get_if<std::string>(&bytes)) return *e;
        }
    }
    return std::nullopt;
}

// Whether every later scene shares the first one's reflection library and thumb family.
bool same_library(const Scene& a, const Scene& b) {
    return a.reflections == b.reflections && same_floats(a.radii, b.radii) && a.steps == b.steps &&
           a.meter_sizes == b.meter_sizes && a.thumbs == b.thumbs && a.thumb == b.thumb &&
           a.thumb_sprite == b.thumb_sprite;
}

// Inflates one zlib stream into at most `limit` bytes; stops as soon as the limit is reached.
std::variant<std::vector<uint8_t>, std::string> inflate_at_most(Bytes in, uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fmt::format("Artwork pixels do not inflate: {}", "no decompressor");
    std::vector<uint8_t> out;
    // Deflate cannot expand more than 1032 to 1, so a declared size beyond that is never
    // reserved: a hostile header cannot make us allocate what its stream cannot fill.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(limit, in.size() * uint64_t(1032) + 1024)));
    // zlib moves next_in forward by itself, so it is set once; the loop renews only avail_in from
    // the bytes already taken.
    z.next_in = const_cast<Bytef*>(in.data());
    int status = Z_OK;
    size_t fed = 0;
    constexpr size_t CHUNK = 1 << 16;
    while (status != Z_STREAM_END && out.size() < limit) {
        // avail_in is a uInt, so input longer than that type can count is fed over several turns.
        const size_t feed = std::min<size_t>(in.size() - fed, std::numeric_limits<uInt>::max());
        z.avail_in = static_cast<uInt>(feed);
        const size_t before = out.size();
        const size_t room = static_cast<size_t>(std::min<uint64_t>(CHUNK, limit - before));
        // The buffer grows by at most 64 KiB and is cut back to what zlib wrote. With a limit of
        // 100,000 and a full first turn, the second has room for 34,464 bytes. next_out is set
        // after the resize because growing may move the buffer.
        out.resize(before + room);
        z.next_out = out.data() + before;
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        fed += feed - z.avail_in;
        out.resize(before + room - z.avail_out);
        if (status == Z_STREAM_END) break;
        // A buffer error with the output full just calls for another turn. With output room left
        // it means that the input ran out before the end of the stream.
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_out == 0)) {
            std::string reason = z.msg ? z.msg : status == Z_BUF_ERROR ? "the stream ends early" : zError(status);
            inflateEnd(&z);
            return fmt::format("Artwork pixels do not inflate: {}", reason);
        }
    }
    // Reached at the end of the stream or at the limit; the caller tells them apart by the size of
    // the result.
    inflateEnd(&z);
    return out;
}

}  // namespace

// Bytes of one level at four bytes a texel, with its layers together: 1600 by 900 with one layer
// has 800 * 450 * 4 = 1,440,000 bytes at level 1. The casts come before the products so that these
// are computed in 64 bits.
uint64_t Image::level_size(size_t level) const {
    return uint64_t(width >> level) * uint64_t(height >> level) * uint64_t(layers) * 4;
}

// Offsets count from data_start, the first byte after the header. Both sums are tested for
// overflow before the comparison with the package size, since a wrapped end would look small. The
// result points into the package and is valid as long as its bytes are.
std::variant<Bytes, std::string> level_bytes(Bytes package, uint64_t data_start, uint64_t offset, uint64_t length) {
    uint64_t start = 0, end = 0;
    if (__builtin_add_overflow(data_start, offset, &start)) return std::string("Artwork offset overflow");
    if (__builtin_add_overflow(start, length, &end)) return std::string("Artwork length overflow");
    if (end > package.size()) return std::string("Truncated artwork pixels");
    return package.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
}

std::variant<std::vector<uint8_t>, std::string> Image::texels(Bytes package, uint64_t data_start, size_t level) const {
    if (level >= levels.size()) norve_core::fail("Artwork level must exist");
    const uint64_t expected = level_size(level);
    auto bytes = level_bytes(package, data_start, levels[level].offset, levels[level].length);
    if (auto* e = std::get_if<std::string>(&bytes)) return *e;
    // The limit is one byte above the expected size, so a stream that is too long shows as a wrong
    // size. It also keeps the loop going after the last expected byte, until zlib has read the end
    // of the stream and compared its checksum.
    auto inflated = inflate_at_most(std::get<Bytes>(bytes), expected + 1);
    if (auto* out = std::get_if<std::vector<uint8_t>>(&inflated); out && out->size() != expected)
        return std::string("Artwork pixels are not the size their image declares");
    return inflated;
}

// For scenes parsed from the embedded package; data_start is the one that parse stored in the
// scene.
std::variant<std::vector<uint8_t>, std::string> Image::texels(uint64_t data_start, size_t level) const {
    return texels(embedded_package(), data_start, level);
}

// Reads the layout in order: 8 signature bytes, a 4-byte header length, the JSON header, then the
// compressed pixels. An error anywhere gives up the whole package, so callers get a complete list
// of scenes or none.
std::variant<std::vector<Scene>, std::string> parse(Bytes package) {
    // An empty package is a valid state with no scenes, not an error.
    if (package.empty()) return std::vector<Scene>{};
    if (package.size() < 8 || std::memcmp(package.data(), MAGIC, 8) != 0)
        return std::string("Invalid artwork signature");
    if (package.size() < 12) return std::string("Truncated artwork");
    // The length is little-endian: bytes 10 27 00 00 make 10,000, and the pixels then start at
    // 10,012. In 64 bits the sum 12 + header cannot wrap.
    const uint64_t header = uint64_t(package[8]) | uint64_t(package[9]) << 8 | uint64_t(package[10]) << 16 |
                            uint64_t(package[11]) << 24;
    if (12 + header > package.size()) return std::string("Truncated artwork header");
    auto read = read_header(std::string_view(reinterpret_cast<const char*>(package.data()) + 12, header));
    if (auto* e = std::get_if<std::string>(&read)) return *e;
    auto& p = std::get<Package>(read);
    if (p.schema != SCHEMA) return std::string("Unsupported artwork schema");

    const std::string fingerprint = source_fingerprint();
    const uint64_t data_start = 12 + header;
    std::set<std::string> views;
    for (Scene& s : p.scenes) {
        // validate_manifests looks scenes up by view name and would find just the first of two
        // equal ones.
        if (!views.insert(s.view).second) return std::string("Duplicate artwork view");
        if (s.source_sha256 != fingerprint) return std::string("Artwork was produced by stale Blender source");
        if (auto e = check_scene(s, package, data_start)) return *e;
        // Image offsets are relative, so the scene carries their base for later calls of texels.
        s.data_start = data_start;
    }
    // Comparing with the first scene is enough, because they must all be equal to it; a list of
    // none or one skips the loop.
    for (size_t i = 1; i < p.scenes.size(); ++i)
        if (!same_library(p.scenes[0], p.scenes[i]))
            return std::string("All views must use the same shared reflection library");
    return std::move(p.scenes);
}

std::string source_fingerprint() {
    std::string fed;
    // The zero byte marks where a name ends, so "ab" with text "c" hashes differently from "a"
    // with "bc". The order of baker_sources() counts too.
    for (const Source& s : baker_sources()) {
        fed += s.name;
        fed += '\0';
        fed += s.text;
    }
    return layout::sha256_hex(fed);
}

const std::vector<Scene>& scenes() {
    // A function-local static: initialised once, concurrent first callers wait for it.
    static const std::vector<Scene> SCENES = [] {
        // parse inflates no pixels and leaves the payload checksum to validate_manifests, which
        // keeps the first call short. A failure is printed once, and the list then stays empty for
        // the life of the process.
        auto parsed = parse(embedded_package());
        if (auto* e = std::get_if<std::string>(&parsed)) {
            std::fputs(fmt::format("Artwork unavailable: {}\n", *e).c_str(), stderr);
            return std::vector<Scene>{};
        }
        return std::get<std::vector<Scene>>(std::move(parsed));
    }();
    return SCENES;
}

// Allows for float rounding between a baked and a measured size: 24.004 matches 24, 24.02 does
// not. uniform() in backdrop.cpp uses the same test, so a family accepted by check_view is also
// found when drawing.
bool same_size(float baked, float measured) { return std::fabs(baked - measured) < 0.01f; }

namespace {

float round_half_away(float v) { return std::round(v); }

// The families and sizes one measured view needs of its scene.
std::optional<std::string> check_view(const Scene& s, const layout::Manifest& m) {
    const auto& profile = m.physical.profile;
    const std::string stale = fmt::format("Stale artwork geometry: {}", m.view);
    if (s.physical_sha256 != m.physical_sha256) return stale;
    // The bake may be a whole multiple of the logical size. A base twice LOGICAL_WIDTH wide gives
    // scale 2, and both sides must then be exactly twice the manifest's logical size.
    const double scale = std::max(1.0, std::round(double(s.base.width) / LOGICAL_WIDTH));
    if (double(s.base.width) != double(m.logical_size[0]) * scale ||
        double(s.base.height) != double(m.logical_size[1]) * scale)
        return stale;
    if (s.steps != profile.reflection_steps || s.reflections.width != profile.reflection_resolution[0] ||
        s.reflections.height != profile.reflection_resolution[1])
        return stale;
    for (const auto& c : m.components) {
        const float width = c.bounds[2], height = c.bounds[3];
        // Only ringed knobs need a reflection family, looked up by radius: a knob 48 wide needs a
        // baked radius of 24.
        if (c.kind == "knob" && c.appearance == "aluminum-ring") {
            if (std::ranges::none_of(s.radii, [&](float r) { return same_size(r, width * 0.5f); }))
                return fmt::format("Missing reflection family: {}", c.id);
        } else if (c.kind == "slider") {
            const auto& size = profile.thumb_size;
            // The sprite is the thumb plus a margin on both sides, rounded: a thumb of 12 with a
            // margin of 4.25 gives 20.5 and so 21. The slider must also be wider than the thumb
            // and its slot ends together.
            const bool fits =
                same_size(s.thumb[0], size[0]) && same_size(s.thumb[1], size[1]) &&
                same_size(s.thumb_sprite[0], round_half_away(size[0] + 2 * profile.thumb_margin)) &&
                same_size(s.thumb_sprite[1], round_half_away(size[1] + 2 * profile.thumb_margin)) &&
                width > size[0] + 2 * profile.slot_half;
            if (!fits) return fmt::format("Missing slider thumb family: {}", c.id);
        } else if (c.kind == "meter") {
            // The same bar height as in uniform(), with the factors in another order; same_size
            // absorbs the rounding difference.
            const float bar = (1 - profile.meter_gap) * height / static_cast<float>(profile.meter_bars);
            if (std::ranges::none_of(s.meter_sizes, [&](const auto& z) { return same_size(z[0], width) && same_size(z[1], bar); }))
                return fmt::format("Missing meter reflection family: {}", c.id);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> validate_manifests(Bytes package, const std::vector<layout::Manifest>& manifests) {
    auto parsed = parse(package);
    if (auto* e = std::get_if<std::string>(&parsed)) return *e;
    const auto& list = std::get<std::vector<Scene>>(parsed);
    // With no scenes at all, the check passes only if no view was expected.
    if (list.empty()) {
        if (manifests.empty()) return std::nullopt;
        return fmt::format("Missing baked view: {}", manifests.front().view);
    }
    for (const Scene& s : list) {
        std::vector<uint8_t> payload;
        // The hash covers the compressed bytes in a fixed order: base, shadow, reflections,
        // thumbs, and within each image its levels as listed. Another order would give another
        // checksum.
        for (const Image* i : {&s.base, &s.shadow, &s.reflections, &s.thumbs})
            for (const Level& l : i->levels) {
                // parse has already accepted this range for the same package and data_start, so
                // the variant holds Bytes.
                Bytes b = std::get<Bytes>(level_bytes(package, s.data_start, l.offset, l.length));
                payload.insert(payload.end(), b.begin(), b.end());
            }
        if (layout::sha256_hex(payload) != s.payload_sha256) return std::string("Artwork checksum mismatch");
    }
    // Inflates the levels for their errors alone and drops the pixels; this finds streams that
    // match the checksum but not the size their image declares.
    for (const Scene& s : list)
        for (const Image* i : {&s.base, &s.shadow, &s.reflections, &s.thumbs})
            for (size_t l = 0; l < i->levels.size(); ++l)
                if (auto out = i->texels(package, s.data_start, l); auto* e = std::get_if<std::string>(&out)) return *e;
    // Manifests drive this loop, so a scene that no manifest names is accepted.
    for (const auto& m : manifests) {
        auto found = std::ranges::find(list, m.view, &Scene::view);
        if (found == list.end()) return fmt::format("Missing baked view: {}", m.view);
        if (auto e = check_view(*found, m)) return e;
    }
    return std::nullopt;
}

std::optional<std::string> validate_manifests(const std::vector<layout::Manifest>& manifests) {
    return validate_manifests(embedded_package(), manifests);
}

}  // namespace artwork

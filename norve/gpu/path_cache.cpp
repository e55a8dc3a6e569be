/*
 * Turns path geometry into textured rectangles, calling the rasteriser only when no kept entry
 * matches. place computes the visible area, hashes the key together with the geometry and searches
 * that bucket; a miss is rasterised and uploaded to the atlas, or to its own texture when the
 * shelves give no slot. Hits and new entries are marked used, and end_frame drops the unmarked
 * ones and resets the marks. A Placed is meant for the current frame, since its atlas slot may be
 * reassigned after end_frame.
 */
#include "norve/gpu/path_cache.hpp"

#include <bit>
#include <cmath>

#include "norve/gpu/path_image.hpp"

namespace norve_gpu {

using namespace norve_gui::path;

namespace {

// FNV-1a over the values that make up a drawing; equal drawings hash equally, and the
// entries compare the geometry itself, so a collision costs only a comparison.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            value ^= (v >> (i * 8)) & 0xff;
            value *= 1099511628211ull;
        }
    }
    // Zero and negative zero compare equal but differ in their bits, so both are hashed as 0.0;
    // otherwise equal drawings could land in different buckets.
    void add(float f) { add(static_cast<uint64_t>(std::bit_cast<uint32_t>(f == 0 ? 0.0f : f))); }
    void add(Point p) { add(p.x), add(p.y); }
    void add(const Color& c) { add(c.r), add(c.g), add(c.b), add(c.a); }
    void add(const Paint& paint) {
        // The index of the alternative goes in first, so a colour and a gradient with similar
        // numbers feed different sequences.
        add(static_cast<uint64_t>(paint.index()));
        if (const auto* c = std::get_if<Color>(&paint)) return add(*c);
        const auto& g = std::get<LinearGradient>(paint);
        add(g.start), add(g.end);
        for (const ColorStop& s : g.stops) add(s.offset), add(s.color);
    }
    void add(const Path& path) {
        add(static_cast<uint64_t>(path.segments.size()));
        for (const PathSegment& s : path.segments) {
            add(static_cast<uint64_t>(s.kind));
            add(s.p), add(s.c1), add(s.c2), add(s.radius), add(s.start), add(s.end);
        }
    }
    void add(const std::vector<Geometry::Op>& ops) {
        add(static_cast<uint64_t>(ops.size()));
        for (const Geometry::Op& op : ops) {
            add(static_cast<uint64_t>(op.index()));
            if (const auto* f = std::get_if<Geometry::FillPath>(&op)) {
                add(f->path), add(f->fill.paint), add(static_cast<uint64_t>(f->fill.rule));
            } else if (const auto* s = std::get_if<Geometry::StrokePath>(&op)) {
                add(s->path), add(s->stroke.paint), add(s->stroke.width), add(s->stroke.dash_offset);
                // Cap and join share one word, the cap from bit 8 upwards: cap 1 with join 2 gives
                // 258.
                add(static_cast<uint64_t>(s->stroke.cap) << 8 | static_cast<uint64_t>(s->stroke.join));
                for (float d : s->stroke.dash) add(d);
            } else {
                const auto& sub = std::get<Geometry::SubFrame>(op);
                add(sub.clip.x), add(sub.clip.y), add(sub.clip.width), add(sub.clip.height);
                add(sub.ops);
            }
        }
    }
};

GLuint make_texture(GLsizei width, GLsizei height, const void* pixels) {
    GLuint texture = new_texture(GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // This format and type read each pixel as a native 32-bit word with alpha in the top byte,
    // which is how cairo lays out ARGB32. The internal format is plain RGBA8, so sampling returns
    // the encoded values without decoding them. Null pixels only reserve storage, as for the
    // atlas.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    return texture;
}

}  // namespace

PathCache::~PathCache() {
    for (auto& [hash, bucket] : entries_)
        for (Entry& e : bucket) glDeleteTextures(1, &e.own_texture);  // 0 is ignored
    glDeleteTextures(1, &atlas_);
}

PathCache::Placed PathCache::placed(const Entry& e, const PixelRect& target) const {
    if (e.own_texture != 0) return {e.own_texture, 0, 0, target};
    return {atlas_, e.slot.x, e.slot.y, target};
}

std::optional<PathCache::Placed> PathCache::place(const Geometry& geometry, Point origin, float scale,
                                                  const PixelRect& visible) {
    PixelRect area = image_area(geometry, origin, scale, visible);
    if (area.empty()) return std::nullopt;
    // floor rather than truncation keeps the fraction in the same sense on both sides of zero:
    // 10.75 splits into 10 and 0.75, and -0.25 into -1 and 0.75. Both therefore give the same
    // fraction, and the drawing can be reused after moving by whole pixels.
    const float whole_x = std::floor(origin.x), whole_y = std::floor(origin.y);
    const auto base_x = static_cast<int32_t>(whole_x), base_y = static_cast<int32_t>(whole_y);
    Key key{origin.x - whole_x, origin.y - whole_y, scale, {area.x - base_x, area.y - base_y, area.width, area.height}};
    Hash hash;
    hash.add(key.fraction_x), hash.add(key.fraction_y), hash.add(key.scale);
    // Going through uint32_t stops a negative y from being sign-extended over the x held in the
    // upper half.
    hash.add(static_cast<uint64_t>(static_cast<uint32_t>(key.area.x)) << 32 | static_cast<uint32_t>(key.area.y));
    hash.add(static_cast<uint64_t>(static_cast<uint32_t>(key.area.width)) << 32 | static_cast<uint32_t>(key.area.height));
    hash.add(geometry.size.width), hash.add(geometry.size.height);
    hash.add(geometry.ops);

    // The lookup creates the bucket if there is none; one that stays empty is removed by
    // end_frame.
    std::vector<Entry>& bucket = entries_[hash.value];
    for (Entry& e : bucket) {
        // The key is compared before the geometry, so a cheap mismatch avoids walking all the
        // operations.
        if (e.key == key && e.geometry == geometry) {
            e.used = true;
            return placed(e, area);
        }
    }
    PathImage image = rasterize(geometry, origin, scale, visible);
    ++rasterized_;
    if (image.pixels.empty()) return std::nullopt;
    Entry entry{key, geometry, 0, {}, true};
    const auto width = static_cast<GLsizei>(image.width), height = static_cast<GLsizei>(image.height);
    if (std::optional<Shelves::Slot> slot = shelves_.allocate(width, height)) {
        // The atlas is only allocated once an image has a slot, and always at the side length the
        // shelves pack into.
        if (atlas_ == 0) atlas_ = make_texture(shelves_.side(), shelves_.side(), nullptr);
        entry.slot = *slot;
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, slot->x, slot->y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        image.pixels.data());
    } else {
        entry.own_texture = make_texture(width, height, image.pixels.data());
    }
    bucket.push_back(std::move(entry));
    return placed(bucket.back(), area);
}

void PathCache::end_frame() {
    // A full atlas starts again empty: what it held is drawn anew when next asked for.
    const bool restart = shelves_.full();
    if (restart) shelves_.clear();
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::vector<Entry>& bucket = it->second;
        // On a restart, atlas entries go even if they were used, because their slots have just
        // been given back. Images with their own texture do not depend on the shelves and stay if
        // they were used.
        std::erase_if(bucket, [restart](Entry& e) {
            if (e.used && !(restart && e.own_texture == 0)) {
                e.used = false;
                return false;
            }
            glDeleteTextures(1, &e.own_texture);
            return true;
        });
        it = bucket.empty() ? entries_.erase(it) : std::next(it);
    }
}

size_t PathCache::size() const {
    size_t n = 0;
    for (const auto& [hash, bucket] : entries_) n += bucket.size();
    return n;
}

}  // namespace norve_gpu

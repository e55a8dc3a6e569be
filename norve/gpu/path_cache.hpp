// Path drawings kept as textures from one frame to the next. What decides an image's pixels
// is the key: the geometry itself, the fraction of a pixel its origin lies off the pixel
// grid, the scale, and which part of it shows (relative to its origin). A drawing whose key
// was drawn in the last frame is placed again without cairo and without an upload, wherever
// its whole-pixel position moved. Images share one atlas texture (shelves.hpp), so that
// neighbouring drawings go out in one draw call and a frame binds one texture for all of
// them; an image that does not fit gets a texture of its own, and the atlas starts again
// empty after the frame in which it ran full. Images not drawn in a frame are dropped at
// its end, so the cache holds at most one frame's drawings. All calls on the context's
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "norve/gpu/geometry.hpp"
#include "norve/gpu/gl.hpp"
#include "norve/gpu/shelves.hpp"
#include "norve/gui/path.hpp"

namespace norve_gpu {

class PathCache {
public:
    struct Placed {
        GLuint texture = 0;            // cairo's premultiplied sRGB words, texel for pixel
        int32_t source_x = 0, source_y = 0;  // the image's top-left texel
        PixelRect target;              // frame pixels
    };

    explicit PathCache(int atlas_side = 2048) : shelves_(atlas_side) {}
    ~PathCache();
    PathCache(const PathCache&) = delete;
    PathCache& operator=(const PathCache&) = delete;

    // The texture of the geometry drawn at `origin` (physical pixels) at `scale`, cut to
    // `visible`; rasterised and uploaded only when not drawn in the last frame. None when
    // nothing shows.
    std::optional<Placed> place(const norve_gui::path::Geometry& geometry, Point origin, float scale,
                                const PixelRect& visible);
    // Drops what was not placed since the last call.
    void end_frame();
    size_t size() const;
    uint64_t rasterized() const { return rasterized_; }  // images drawn by cairo so far

private:
    struct Key {
        float fraction_x = 0, fraction_y = 0, scale = 0;
        PixelRect area;  // relative to the origin's whole pixel
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        norve_gui::path::Geometry geometry;
        GLuint own_texture = 0;  // 0: in the atlas at `slot`
        Shelves::Slot slot;
        bool used = false;
    };
    Placed placed(const Entry& e, const PixelRect& target) const;

    std::unordered_map<uint64_t, std::vector<Entry>> entries_;
    Shelves shelves_;
    GLuint atlas_ = 0;  // made on first use
    uint64_t rasterized_ = 0;
};

}  // namespace norve_gpu

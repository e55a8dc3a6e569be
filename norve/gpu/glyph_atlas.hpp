// The glyph atlas: coverage masks of the glyphs a frame draws, rasterised by the text
// engine at their physical pixel size and packed into one single-channel texture in rows
// ("shelves"). A glyph is rasterised once and reused by every later frame at that size.
// When the texture is full, glyphs that do not fit are left out of the current frame and
// the atlas starts again empty at the next one (a zoom change fills it with new sizes).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "norve/gpu/gl.hpp"
#include "norve/gpu/shelves.hpp"
#include "norve/gui/glyphs.hpp"

namespace norve_gpu {

class GlyphAtlas {
public:
    explicit GlyphAtlas(int side = 2048);  // needs a current context
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    struct Entry {
        int x = 0, y = 0;           // texel of the mask's top-left corner
        int width = 0, height = 0;  // 0 for a blank glyph
        int left = 0, top = 0;      // mask offset from the pen position (top: up from the baseline)
    };
    // The glyph's place, rasterising it on first use; null when it does not fit this frame.
    const Entry* glyph(norve_gui::text::FontId font, uint32_t id, float pixel_size);
    // Starts a frame: an atlas that overflowed during the last one is emptied.
    void begin_frame();
    GLuint texture() const { return texture_; }
    size_t size() const { return entries_.size(); }

private:
    struct Key {
        norve_gui::text::FontId font;
        uint32_t id;
        uint32_t size_64ths;  // pixel size in 1/64 pixel
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return (static_cast<size_t>(k.font) * 0x9E3779B97F4A7C15ull) ^ (static_cast<size_t>(k.id) << 20) ^ k.size_64ths;
        }
    };
    void clear();

    GLuint texture_ = 0;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    Shelves shelves_;
    norve_gui::text::GlyphRasterizer rasterizer_;
};

}  // namespace norve_gpu

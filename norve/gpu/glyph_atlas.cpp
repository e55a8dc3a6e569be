/*
 * Finds glyph masks by font, id and rounded size; a miss is rasterised, given a slot in the
 * shelves and uploaded. Full shelves are emptied only in begin_frame, so slots handed out during a
 * frame are not reused within it.
 */
#include "norve/gpu/glyph_atlas.hpp"

#include <cmath>

namespace norve_gpu {

GlyphAtlas::GlyphAtlas(int side) : shelves_(side) {
    texture_ = new_texture(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
}

GlyphAtlas::~GlyphAtlas() { glDeleteTextures(1, &texture_); }

void GlyphAtlas::clear() {
    entries_.clear();
    shelves_.clear();
}

void GlyphAtlas::begin_frame() {
    if (shelves_.full()) clear();
}

const GlyphAtlas::Entry* GlyphAtlas::glyph(norve_gui::text::FontId font, uint32_t id, float pixel_size) {
    // Sizes are rounded to 1/64 pixel so that nearly equal ones share a mask: 13.3 x 64 = 851.2
    // becomes 851, and the glyph is rasterised at 13.296875.
    Key key{font, id, static_cast<uint32_t>(std::lround(std::max(pixel_size, 0.0f) * 64))};
    if (auto found = entries_.find(key); found != entries_.end()) return &found->second;

    norve_gui::text::Coverage mask = rasterizer_.rasterize(font, id, static_cast<float>(key.size_64ths) / 64);
    Entry entry;
    entry.left = mask.left;
    entry.top = mask.top;
    if (mask.width > 0 && mask.height > 0) {
        std::optional<Shelves::Slot> slot = shelves_.allocate(mask.width, mask.height);
        if (!slot) return nullptr;
        entry.x = slot->x;
        entry.y = slot->y;
        entry.width = mask.width;
        entry.height = mask.height;
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Mask rows are one byte per texel without padding, so the default alignment of 4 would
        // misread a width such as 5.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, entry.x, entry.y, mask.width, mask.height, GL_RED, GL_UNSIGNED_BYTE,
                        mask.alpha.data());
    }
    // Map growth does not move elements, so the pointer holds until clear.
    return &entries_.emplace(key, entry).first->second;
}

}  // namespace norve_gpu

#include "norve/gpu/glyph_atlas.hpp"

#include <cmath>

namespace norve_gpu {

namespace {
constexpr int PADDING = 1;  // a blank texel between masks: no neighbour bleeds in
}

GlyphAtlas::GlyphAtlas(int side) : side_(side) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side_, side_, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

GlyphAtlas::~GlyphAtlas() { glDeleteTextures(1, &texture_); }

void GlyphAtlas::clear() {
    entries_.clear();
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
    overflowed_ = false;
}

void GlyphAtlas::begin_frame() {
    if (overflowed_) clear();
}

const GlyphAtlas::Entry* GlyphAtlas::glyph(norve_gui::text::FontId font, uint32_t id, float pixel_size) {
    Key key{font, id, static_cast<uint32_t>(std::lround(std::max(pixel_size, 0.0f) * 64))};
    if (auto found = entries_.find(key); found != entries_.end()) return &found->second;

    norve_gui::text::Coverage mask = rasterizer_.rasterize(font, id, static_cast<float>(key.size_64ths) / 64);
    Entry entry;
    entry.left = mask.left;
    entry.top = mask.top;
    if (mask.width > 0 && mask.height > 0) {
        if (mask.width + PADDING > side_ || mask.height + PADDING > side_) return nullptr;
        if (shelf_x_ + mask.width + PADDING > side_) {  // next shelf
            shelf_y_ += shelf_height_;
            shelf_x_ = 0;
            shelf_height_ = 0;
        }
        if (shelf_y_ + mask.height + PADDING > side_) {
            overflowed_ = true;
            return nullptr;
        }
        entry.x = shelf_x_;
        entry.y = shelf_y_;
        entry.width = mask.width;
        entry.height = mask.height;
        shelf_x_ += mask.width + PADDING;
        shelf_height_ = std::max(shelf_height_, mask.height + PADDING);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, entry.x, entry.y, mask.width, mask.height, GL_RED, GL_UNSIGNED_BYTE,
                        mask.alpha.data());
    }
    return &entries_.emplace(key, entry).first->second;
}

}  // namespace norve_gpu

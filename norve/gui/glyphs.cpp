// FreeType faces opened from the registry's bytes on first use, one per font, and an
// outline renderer for the built-in icons, so both kinds of glyph come out the same way.
#include "norve/gui/glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "norve/gui/icons.hpp"

namespace norve_gui::text {

struct GlyphRasterizer::State {
    FT_Library library = nullptr;
    std::unordered_map<FontId, FT_Face> faces;  // null where the bytes are no font

    FT_Face face(FontId id) {
        if (auto it = faces.find(id); it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (auto registered = font_face(id); registered && library != nullptr) {
            if (FT_New_Memory_Face(library, registered->bytes.data(),
                                   static_cast<FT_Long>(registered->bytes.size()), 0, &face) != 0) {
                face = nullptr;
            }
        }
        faces.emplace(id, face);
        return face;
    }

    ~State() {
        for (auto& [id, face] : faces) {
            if (face != nullptr) FT_Done_Face(face);
        }
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

namespace {

Coverage copy_bitmap(const FT_Bitmap& bitmap, int left, int top) {
    Coverage c;
    c.width = static_cast<int>(bitmap.width);
    c.height = static_cast<int>(bitmap.rows);
    c.left = left;
    c.top = top;
    c.alpha.resize(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (int row = 0; row < c.height; ++row) {
        std::memcpy(c.alpha.data() + static_cast<size_t>(row) * static_cast<size_t>(c.width),
                    bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, static_cast<size_t>(c.width));
    }
    return c;
}

// The icon's polygon scaled to pixels (26.6 fixed point, y up) and filled with FreeType's
// anti-aliasing rasteriser.
Coverage rasterize_icon(FT_Library library, const Icon& icon, float pixel_size) {
    std::vector<FT_Vector> points;
    for (const Point& p : icon.outline) {
        points.push_back({static_cast<FT_Pos>(std::lround(p.x * pixel_size * 64)),
                          static_cast<FT_Pos>(std::lround(-p.y * pixel_size * 64))});
    }
    std::vector<char> tags(points.size(), FT_CURVE_TAG_ON);
    short last = static_cast<short>(points.size() - 1);
    FT_Outline outline{};
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = 1;
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = &last;

    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
    const FT_Pos x1 = (box.xMax + 63) & ~63, y1 = (box.yMax + 63) & ~63;
    FT_Outline_Translate(&outline, -x0, -y0);

    Coverage c;
    c.width = static_cast<int>((x1 - x0) >> 6);
    c.height = static_cast<int>((y1 - y0) >> 6);
    c.left = static_cast<int>(x0 >> 6);
    c.top = static_cast<int>(y1 >> 6);
    c.alpha.assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
    if (c.alpha.empty()) return {};
    FT_Bitmap bitmap{};
    bitmap.width = static_cast<unsigned>(c.width);
    bitmap.rows = static_cast<unsigned>(c.height);
    bitmap.pitch = c.width;  // positive: rows top down
    bitmap.buffer = c.alpha.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Outline_Get_Bitmap(library, &outline, &bitmap);
    return c;
}

}  // namespace

GlyphRasterizer::GlyphRasterizer() : state_(std::make_unique<State>()) {
    if (FT_Init_FreeType(&state_->library) != 0) state_->library = nullptr;
}

GlyphRasterizer::~GlyphRasterizer() = default;

Coverage GlyphRasterizer::rasterize(FontId font, uint32_t id, float pixel_size) {
    if (!(pixel_size > 0) || !std::isfinite(pixel_size) || state_->library == nullptr) return {};
    if (font == ICON_FONT) {
        auto icon = builtin_icon(static_cast<char32_t>(id));
        return icon ? rasterize_icon(state_->library, *icon, pixel_size) : Coverage{};
    }
    FT_Face face = state_->face(font);
    if (face == nullptr || id >= static_cast<uint32_t>(face->num_glyphs)) return {};
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72) != 0 ||
        FT_Load_Glyph(face, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return {};
    }
    const FT_GlyphSlot slot = face->glyph;
    return copy_bitmap(slot->bitmap, slot->bitmap_left, slot->bitmap_top);
}

}  // namespace norve_gui::text

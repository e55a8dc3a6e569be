// Inside the toolkit: the HarfBuzz view of the registered faces, for the text engine and
// the glyph rasteriser. A FaceAccess holds the registry's lock for reading while it lives.
#pragma once

#include <hb.h>

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "norve/gui/font_registry.hpp"

namespace norve_gui::text::detail {

struct ShapingFace {
    FontFace face;
    hb_font_t* font = nullptr;  // at the font's own units per em: unhinted, immutable
    float units_per_em = 1000;
    float ascender = 0;         // font units, y up
    float descender = 0;        // font units, negative below the baseline

    bool has(char32_t code_point) const {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(font, code_point, &glyph) != 0;
    }
};

class FaceAccess {
public:
    FaceAccess();
    const ShapingFace* face(FontId id) const;
    std::optional<FontId> find(Font font) const;

private:
    std::shared_lock<std::shared_mutex> lock_;
};

}  // namespace norve_gui::text::detail

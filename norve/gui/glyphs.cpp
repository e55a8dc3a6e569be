// Placeholder until the FreeType rasteriser lands.
#include "norve/gui/glyphs.hpp"

namespace norve_gui::text {

struct GlyphRasterizer::State {};
GlyphRasterizer::GlyphRasterizer() : state_(std::make_unique<State>()) {}
GlyphRasterizer::~GlyphRasterizer() = default;
Coverage GlyphRasterizer::rasterize(FontId, uint32_t, float) { return {}; }

}  // namespace norve_gui::text

// Lays arbitrary bytes out as text (names of presets, files and devices come from outside)
// at widths, sizes and line heights taken from the input: layout must never crash, every
// size and position must be finite, lines must stay within the text and every caret the
// hit test gives must be a cluster boundary.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "norve/gui/text.hpp"

namespace {

float take(const uint8_t*& data, size_t& size, float scale) {
    uint16_t raw = 0;
    if (size >= 2) {
        std::memcpy(&raw, data, 2);
        data += 2;
        size -= 2;
    }
    return static_cast<float>(raw) * scale;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norve_gui;
    using namespace norve_gui::text;
    load_embedded_fonts();
    uint8_t flags = 0;
    if (size > 0) {
        flags = data[0];
        ++data;
        --size;
    }
    Text t;
    t.size = take(data, size, 1.0f / 256);         // 0 .. 256 points
    const float line = take(data, size, 1.0f / 512);
    t.line_height = flags & 1 ? LineHeight::absolute(line * 4) : LineHeight::relative(line);
    const float width = take(data, size, 1.0f / 64);  // 0 .. 1024 points
    t.bounds = {flags & 2 ? UNBOUNDED : width, flags & 4 ? UNBOUNDED : width};
    t.wrapping = flags & 8 ? Wrapping::None : Wrapping::Word;
    t.horizontal = static_cast<Alignment>((flags >> 4) % 3);
    t.vertical = static_cast<Alignment>((flags >> 6) % 3);
    t.font = {DEFAULT_FAMILY, flags & 128 ? Weight::Bold : Weight::Normal};
    t.content.assign(reinterpret_cast<const char*>(data), size);

    Paragraph p(t);
    for (int pass = 0; pass < 2; ++pass) {
        const Size s = p.min_bounds();
        check(std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0);
        check(s.height == static_cast<float>(p.lines().size()) * p.line_height());
        for (const Line& l : p.lines()) {
            check(l.begin <= l.end && l.end <= p.text().size());
            check(std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.baseline));
        }
        for (const Glyph& g : p.glyphs()) check(std::isfinite(g.x) && std::isfinite(g.y));
        const std::vector<size_t> clusters = grapheme_boundaries(p.text());
        const std::set<size_t> boundaries(clusters.begin(), clusters.end());
        for (float x : {-1.0f, width * 0.3f, width}) {
            check(boundaries.count(p.hit_test({x, s.height * 0.5f})) == 1);
        }
        const Point caret = p.caret(size / 2);
        check(std::isfinite(caret.x) && std::isfinite(caret.y));
        p.resize({width * 0.5f, UNBOUNDED});
    }
    return 0;
}

// The text engine: a text description goes in, a laid-out paragraph comes out, measured in
// logical points. Layout (measuring) and drawing both read the same Paragraph, so what the
// layout reserved is exactly what the renderer fills.
//
// - Shaping is HarfBuzz over unhinted font units, scaled linearly to the text size, so a
//   width never depends on the zoom: the renderer multiplies positions by its scale.
// - Height is the number of lines times the line height; font ascent and descent never
//   enter a size, only the baseline's place inside its line.
// - Fonts come only from the process-wide registry (font_registry.hpp), never from the
//   system. Each grapheme cluster takes the first face that has all its characters in the
//   chain: the requested face, the same family's other weight, the monospaced family; else
//   the requested face's missing-glyph box.
// - U+E800 is the built-in chevron icon (icons.hpp), laid out like a glyph of ICON_FONT.
// - Bytes that are not UTF-8 are shown as U+FFFD; byte offsets (clusters, carets, hit
//   tests) refer to text(), the repaired content.
// - Line breaks: "\n", "\r\n" and "\r" always break; Wrapping::Word also breaks at the
//   Unicode line-break opportunities to fit the width bound, and only there: a word wider
//   than the bound stays whole on a line of its own and overflows the box on the side its
//   alignment leaves (the end for Start, both for Center, the start for End). The measured
//   width is then that line's; a widget clamps its size to its limits as for any text.
//
// Threads: any thread may lay out text; it reads the registry under its shared lock. A
// Paragraph is a plain value with one owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norve/gui/font_registry.hpp"
#include "norve/gui/geometry.hpp"
#include "norve/gui/unicode.hpp"

namespace norve_gui::text {

namespace detail {
struct ShapedText;  // the text shaped on one line, per grapheme cluster (text.cpp)
}

inline constexpr float DEFAULT_SIZE = 14;
inline constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();

// Either a factor of the text size (1.3 unless stated) or absolute points.
struct LineHeight {
    enum class Kind : uint8_t { Relative, Absolute };
    Kind kind = Kind::Relative;
    float value = 1.3f;

    static constexpr LineHeight relative(float factor) { return {Kind::Relative, factor}; }
    static constexpr LineHeight absolute(float points) { return {Kind::Absolute, points}; }
    // The line height in points for a text of this size (f32: size x factor).
    constexpr float points(float size) const { return kind == Kind::Relative ? size * value : value; }
    bool operator==(const LineHeight&) const = default;
};

enum class Wrapping : uint8_t { None, Word };
enum class Alignment : uint8_t { Start, Center, End };  // left/top, centre, right/bottom

// What to lay out. bounds is the room offered: its width is where Word wrapping breaks
// lines; both are the box in which the alignments place the lines. An unbounded width
// aligns the lines within the widest line.
struct Text {
    std::string content;
    Font font{};
    float size = DEFAULT_SIZE;
    LineHeight line_height{};
    Size bounds{UNBOUNDED, UNBOUNDED};
    Alignment horizontal = Alignment::Start;
    Alignment vertical = Alignment::Start;
    Wrapping wrapping = Wrapping::Word;
    bool operator==(const Text&) const = default;
};

// One positioned glyph, ready for a renderer: rasterise `id` of `font` at size x scale
// pixels (glyphs.hpp) and put its origin at (x, y) x scale from the paragraph's top-left.
struct Glyph {
    FontId font = 0;       // ICON_FONT for a built-in icon (id is then its code point)
    uint32_t id = 0;       // glyph index within the font
    float x = 0;           // pen position on the baseline, logical points
    float y = 0;
    uint32_t cluster = 0;  // byte offset in Paragraph::text() of the characters it shows
    bool operator==(const Glyph&) const = default;
};

struct Line {
    size_t begin = 0, end = 0;              // byte range of text(), line break excluded
    size_t glyph_begin = 0, glyph_end = 0;  // range of glyphs()
    float x = 0;                            // left edge after alignment
    float y = 0;                            // top of the line
    float width = 0;                        // advance, trailing blanks of a wrapped line excluded
    float baseline = 0;                     // y of the baseline
    bool operator==(const Line&) const = default;
};

class Paragraph {
public:
    Paragraph() = default;  // no text: no lines, size 0 x 0
    explicit Paragraph(Text text);

    const Text& source() const { return source_; }  // as given
    std::string_view text() const { return text_; } // the content, invalid bytes as U+FFFD
    float line_height() const { return line_height_; }

    // Width of the widest line x (number of lines x line height). An empty content is one
    // empty line: 0 wide, one line high.
    Size min_bounds() const { return min_bounds_; }
    std::span<const Line> lines() const { return lines_; }
    std::span<const Glyph> glyphs() const { return glyphs_; }

    // Lays the shaped text out again in other bounds (no reshaping): layout may offer a
    // paragraph several widths.
    void resize(Size bounds);

    // The caret position (a grapheme-cluster boundary, as a byte offset of text()) nearest
    // to a point in paragraph coordinates; points outside snap to the nearest line and end.
    size_t hit_test(Point point) const;
    // Top of the caret before the byte offset (rounded down to a cluster boundary).
    Point caret(size_t offset) const;

private:
    Text source_;
    std::string text_;
    float line_height_ = 0;
    Size min_bounds_{};
    std::vector<Line> lines_;
    std::vector<Glyph> glyphs_;
    std::shared_ptr<const detail::ShapedText> shaped_;  // kept for resize
};

// Shorthand for Paragraph(text).min_bounds().
Size measure(const Text& text);

}  // namespace norve_gui::text

// The text engine in two steps. Shaping (once per text): repair the bytes, cut them into
// grapheme clusters, give each cluster the first face of the fallback chain that has all
// its characters, shape runs of one face with HarfBuzz in font units, and keep per cluster
// its advance and whether a line may or must break after it. Layout (resize, as often as
// the layout asks): break the clusters into lines greedily and place lines and glyphs.
// Everything is left to right.
#include "norve/gui/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "norve/gui/font_access.hpp"
#include "norve/gui/icons.hpp"

namespace norve_gui::text {

namespace {

// A width bound is met within a thousandth of a point: bounds handed back by a layout's
// f32 arithmetic (padding added and taken away again) may miss the measured width by an
// ulp, and must not wrap a text measured to fit.
constexpr float FIT_TOLERANCE = 1e-3f;

enum Break : uint8_t { NO_BREAK, MAY_BREAK, MUST_BREAK };

struct ShapedGlyph {
    FontId font;
    uint32_t id;
    float x_offset, y_offset, advance;  // points, y up
    uint32_t cluster;                   // byte offset of its cluster
};

bool is_newline(std::string_view cluster) {
    return cluster == "\n" || cluster == "\r\n" || cluster == "\r";
}

float sanitized(float v, float fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }

}  // namespace

struct detail::ShapedText {
    std::vector<size_t> start;        // byte offset of each cluster, then text size
    std::vector<float> advance;       // per cluster, points
    std::vector<uint8_t> breaks;      // per cluster: Break after it
    std::vector<uint8_t> blank;       // per cluster: white space (hangs at a soft break)
    std::vector<size_t> first_glyph;  // per cluster, then the glyph count
    std::vector<ShapedGlyph> glyphs;
    float baseline = 0;               // from the top of a line, points

    size_t clusters() const { return advance.size(); }
};

namespace {

using Shaped = detail::ShapedText;

// The faces a cluster may take, in order: the requested face (the default family when the
// requested one is not registered), the other weight of its family, the monospaced face.
std::vector<FontId> fallback_chain(const detail::FaceAccess& faces, Font font) {
    if (!faces.find({font.family, Weight::Normal}) && !faces.find({font.family, Weight::Bold})) {
        font.family = DEFAULT_FAMILY;
    }
    const Weight other = font.weight == Weight::Bold ? Weight::Normal : Weight::Bold;
    std::vector<FontId> chain;
    for (Font f : {font, Font{font.family, other}, Font{MONOSPACE_FAMILY, Weight::Normal}}) {
        auto id = faces.find(f);
        if (id && std::find(chain.begin(), chain.end(), *id) == chain.end()) chain.push_back(*id);
    }
    return chain;
}

// Characters that draw nothing of their own (joiners, variation selectors) do not decide
// the face.
bool covers(const detail::ShapingFace& face, std::string_view cluster) {
    for (size_t at = 0; at < cluster.size();) {
        const char32_t cp = decode_utf8(cluster, at);
        if (!u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) &&
            !face.has(cp)) {
            return false;
        }
    }
    return true;
}

FontId choose_face(const detail::FaceAccess& faces, const std::vector<FontId>& chain,
                   std::string_view cluster) {
    size_t at = 0;
    if (!cluster.empty() && builtin_icon(decode_utf8(cluster, at))) return ICON_FONT;
    for (FontId id : chain) {
        if (covers(*faces.face(id), cluster)) return id;
    }
    return chain.empty() ? ICON_FONT : chain.front();  // the missing-glyph box
}

bool is_blank(std::string_view cluster) {
    for (size_t at = 0; at < cluster.size();) {
        if (!u_isUWhiteSpace(static_cast<UChar32>(decode_utf8(cluster, at)))) return false;
    }
    return true;
}

// Shapes clusters [first, last) of one face and appends their glyphs.
void shape_run(const std::string& text, const detail::ShapingFace& face, FontId id, float size,
               size_t first, size_t last, Shaped& out) {
    // One buffer per thread, emptied for each run: creating one costs more than shaping a
    // short label.
    thread_local const std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> kept(
        hb_buffer_create(), &hb_buffer_destroy);
    hb_buffer_t* buffer = kept.get();
    hb_buffer_clear_contents(buffer);
    const size_t begin = out.start[first], end = out.start[last];
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                       static_cast<unsigned>(begin), static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_shape(face.font, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const float scale = size / face.units_per_em;
    size_t cluster = first;
    for (unsigned g = 0; g < count; ++g) {
        // Glyphs come in cluster order; a ligature over several clusters belongs to the first.
        while (cluster + 1 < last && out.start[cluster + 1] <= info[g].cluster) {
            out.first_glyph[++cluster] = out.glyphs.size();
        }
        const float advance = static_cast<float>(pos[g].x_advance) * scale;
        out.glyphs.push_back({id, info[g].codepoint, static_cast<float>(pos[g].x_offset) * scale,
                              static_cast<float>(pos[g].y_offset) * scale, advance,
                              static_cast<uint32_t>(out.start[cluster])});
        out.advance[cluster] += advance;
    }
    while (cluster + 1 < last) out.first_glyph[++cluster] = out.glyphs.size();
}

void place_icon(std::string_view cluster, float size, size_t c, Shaped& out) {
    size_t at = 0;
    const char32_t cp = decode_utf8(cluster, at);
    const std::optional<Icon> icon = builtin_icon(cp);
    if (!icon) return;
    const float advance = icon->advance * size;
    out.glyphs.push_back({ICON_FONT, static_cast<uint32_t>(cp), 0, 0, advance,
                          static_cast<uint32_t>(out.start[c])});
    out.advance[c] += advance;
}

Shaped shape(const std::string& text, Font font, float size, float line_height) {
    Shaped s;
    s.start = grapheme_boundaries(text);
    const size_t n = s.start.size() - 1;
    s.advance.assign(n, 0);
    s.breaks.assign(n, NO_BREAK);
    s.blank.assign(n, 0);
    s.first_glyph.assign(n + 1, 0);
    auto cluster_text = [&](size_t c) {
        return std::string_view(text).substr(s.start[c], s.start[c + 1] - s.start[c]);
    };

    for (size_t b : line_break_opportunities(text)) {
        auto it = std::lower_bound(s.start.begin(), s.start.end(), b);
        if (it != s.start.end() && *it == b) s.breaks[it - s.start.begin() - 1] = MAY_BREAK;
    }

    detail::FaceAccess faces;
    const std::vector<FontId> chain = fallback_chain(faces, font);
    std::vector<FontId> face(n);
    for (size_t c = 0; c < n; ++c) {
        const std::string_view t = cluster_text(c);
        s.blank[c] = is_blank(t);
        if (is_newline(t)) s.breaks[c] = MUST_BREAK;
        face[c] = choose_face(faces, chain, t);
    }

    // Runs of one face, never across a line break; newlines themselves get no glyphs.
    for (size_t c = 0; c < n;) {
        s.first_glyph[c] = s.glyphs.size();
        if (s.breaks[c] == MUST_BREAK) {
            ++c;
            continue;
        }
        if (face[c] == ICON_FONT) {  // an icon, or no face registered at all
            place_icon(cluster_text(c), size, c, s);
            ++c;
            continue;
        }
        size_t last = c + 1;
        while (last < n && face[last] == face[c] && s.breaks[last] != MUST_BREAK) ++last;
        shape_run(text, *faces.face(face[c]), face[c], size, c, last, s);
        c = last;
    }
    s.first_glyph[n] = s.glyphs.size();

    // The baseline sits where the first face's ascent and descent, centred in the line,
    // put it; only the placing of glyphs reads them, never a size.
    if (!chain.empty()) {
        const detail::ShapingFace& primary = *faces.face(chain.front());
        const float scale = size / primary.units_per_em;
        const float ascent = primary.ascender * scale, descent = -primary.descender * scale;
        s.baseline = (line_height - (ascent + descent)) * 0.5f + ascent;
    }
    return s;
}

float alignment_factor(Alignment a) {
    constexpr float FACTORS[] = {0.0f, 0.5f, 1.0f};
    return FACTORS[static_cast<int>(a)];
}

}  // namespace

Paragraph::Paragraph(Text text) : source_(std::move(text)), text_(repair_utf8(source_.content)) {
    const float size = sanitized(source_.size, 0);
    line_height_ = sanitized(source_.line_height.points(size), 0);
    shaped_ = std::make_shared<const detail::ShapedText>(shape(text_, source_.font, size, line_height_));
    resize(source_.bounds);
}

void Paragraph::resize(Size bounds) {
    source_.bounds = bounds;
    lines_.clear();
    glyphs_.clear();
    const detail::ShapedText& s = *shaped_;
    const size_t n = s.clusters();
    const bool wrap = source_.wrapping == Wrapping::Word && !std::isnan(bounds.width) &&
                      bounds.width < UNBOUNDED;
    const float max_width = std::max(bounds.width, 0.0f) + FIT_TOLERANCE;

    // Lines as cluster ranges [first, last) with their widths; a hard break ends a line
    // and belongs to none.
    struct Span { size_t first, last; float width; };
    std::vector<Span> spans;
    auto width_of = [&](size_t first, size_t last) {
        float w = 0;
        for (size_t c = first; c < last; ++c) w += s.advance[c];
        return w;
    };
    auto close = [&](size_t first, size_t last, bool soft) {
        size_t shown = last;
        if (soft) {
            while (shown > first && s.blank[shown - 1]) --shown;
        }
        spans.push_back({first, last, width_of(first, shown)});
    };
    size_t first = 0;
    float width = 0;
    // One past the last cluster of the line after which it may break; 0 for none (a line
    // never breaks before its first cluster).
    size_t opportunity = 0;
    for (size_t c = 0; c < n; ++c) {
        if (s.breaks[c] == MUST_BREAK) {
            close(first, c, false);
            first = c + 1;
            width = 0;
            opportunity = 0;
            continue;
        }
        if (wrap && c > first && !s.blank[c] && width + s.advance[c] > max_width && opportunity > first) {
            // Break at the last opportunity on the line. Without one the word goes on whole:
            // a word wider than the box overflows it rather than being split inside itself.
            close(first, opportunity, true);
            first = opportunity;
            width = width_of(first, c);
        }
        width += s.advance[c];
        if (s.breaks[c] == MAY_BREAK) opportunity = c + 1;
    }
    close(first, n, false);

    float widest = 0;
    for (const Span& span : spans) widest = std::max(widest, span.width);
    const float total = static_cast<float>(spans.size()) * line_height_;
    min_bounds_ = {widest, total};

    const float box_width = std::isfinite(bounds.width) ? bounds.width : widest;
    const float box_height = std::isfinite(bounds.height) ? bounds.height : total;
    const float top = (box_height - total) * alignment_factor(source_.vertical);
    const float h_factor = alignment_factor(source_.horizontal);
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        Line line;
        line.begin = s.start[span.first];
        line.end = s.start[span.last];
        line.width = span.width;
        line.x = (box_width - span.width) * h_factor;
        line.y = top + static_cast<float>(i) * line_height_;
        line.baseline = line.y + s.baseline;
        line.glyph_begin = glyphs_.size();
        float pen = line.x;
        for (size_t g = s.first_glyph[span.first]; g < s.first_glyph[span.last]; ++g) {
            const ShapedGlyph& sg = s.glyphs[g];
            glyphs_.push_back({sg.font, sg.id, pen + sg.x_offset, line.baseline - sg.y_offset,
                               sg.cluster});
            pen += sg.advance;
        }
        line.glyph_end = glyphs_.size();
        lines_.push_back(line);
    }
}

size_t Paragraph::hit_test(Point point) const {
    if (lines_.empty()) return 0;
    const detail::ShapedText& s = *shaped_;
    const float row = line_height_ > 0 ? std::floor((point.y - lines_.front().y) / line_height_) : 0;
    const size_t index = row <= 0 || std::isnan(row)
                             ? 0
                             : std::min(static_cast<size_t>(row), lines_.size() - 1);
    const Line& line = lines_[index];
    size_t c = static_cast<size_t>(std::lower_bound(s.start.begin(), s.start.end(), line.begin) -
                                   s.start.begin());
    float pen = line.x;
    for (; c < s.clusters() && s.start[c] < line.end; ++c) {
        if (point.x < pen + s.advance[c] * 0.5f) return s.start[c];
        pen += s.advance[c];
    }
    return line.end;
}

Point Paragraph::caret(size_t offset) const {
    if (lines_.empty()) return {};
    const detail::ShapedText& s = *shaped_;
    offset = std::min(offset, text_.size());
    size_t index = 0;
    while (index + 1 < lines_.size() && lines_[index + 1].begin <= offset) ++index;
    const Line& line = lines_[index];
    size_t c = static_cast<size_t>(std::lower_bound(s.start.begin(), s.start.end(), line.begin) -
                                   s.start.begin());
    float x = line.x;
    for (; c < s.clusters() && s.start[c + 1] <= std::min(offset, line.end); ++c) x += s.advance[c];
    return {x, line.y};
}

Size measure(const Text& text) { return Paragraph(text).min_bounds(); }

}  // namespace norve_gui::text

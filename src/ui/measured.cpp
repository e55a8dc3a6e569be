// Widths the editor measures from the fonts once (the header pads, the oversampling
// button) or once per footer text (the maker mark's fit), all through the toolkit's one
// text-measurement function, so the drawing and the measuring renderer agree.
#include "ui/measured.hpp"

#include <algorithm>
#include <cmath>

#include "style.hpp"
#include "ui.hpp"

namespace ui {

namespace {

float width_of(std::string_view content, norve_gui::text::Weight weight, float size) {
    norve_gui::text::Text t;
    t.content = std::string(content);
    t.font = {norve_gui::text::DEFAULT_FAMILY, weight};
    t.size = size;
    t.line_height = norve_gui::text::LineHeight::relative(1.3f);
    t.wrapping = norve_gui::text::Wrapping::None;
    return norve_gui::text::measure(t).width;
}

// The larger of two widths, ignoring one that is not a number.
float wider(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

}  // namespace

std::array<float, 3> header_gap_pads() {
    static const std::array<float, 3> pads = [] {
        style::load_fonts();
        const float p_amp = (54 - width_of("AMP", norve_gui::text::Weight::Bold, 15)) * 0.5f + 2;
        const float p_cab = (54 - width_of("CAB", norve_gui::text::Weight::Bold, 15)) * 0.5f + 2;
        const float g = wider(wider(p_amp, p_cab), 3);
        return std::array<float, 3>{g - p_amp, g - p_cab, g - 3};
    }();
    return pads;
}

bool maker_fits(std::string_view footer) {
    thread_local std::optional<std::pair<std::string, bool>> last;
    if (last && last->first == footer) return last->second;
    style::load_fonts();
    const bool fits = maker_mark_fits(width_of(footer, norve_gui::text::Weight::Normal, 12),
                                      width_of(MAKER_MARK, norve_gui::text::Weight::Normal, 12));
    last = {std::string(footer), fits};
    return fits;
}

float oversampling_width() {
    static const float width = [] {
        style::load_fonts();
        float widest = 0;
        const std::optional<uint32_t> running[] = {std::nullopt, 0u, 1u, 2u};
        for (int forced = 0; forced <= 3; ++forced)
            for (const std::optional<uint32_t>& r : running)
                widest = wider(widest, width_of(oversampling_label(forced != 0, r), norve_gui::text::Weight::Normal, 12));
        return std::ceil(widest + 16);
    }();
    return width;
}

}  // namespace ui

/*
 * Measures one-line text and shortens it by binary search over grapheme clusters. fitted supplies
 * text_width as the measure to fitted_with, which holds the search and knows nothing of fonts, so
 * it can run with another measure.
 */
#include "ui/preset_menu/fitted.hpp"

#include <vector>

#include "norve/gui/text.hpp"
#include "norve/gui/unicode.hpp"
#include "presets/names.hpp"
#include "style.hpp"

namespace ui::preset_menu {

namespace {
thread_local uint64_t measured = 0;
}

float text_width(std::string_view text, norve_gui::text::Weight weight, float size) {
    style::load_fonts();
    ++measured;
    norve_gui::text::Text t;
    t.content = std::string(text);
    t.font = {norve_gui::text::DEFAULT_FAMILY, weight};
    t.size = size;
    t.line_height = norve_gui::text::LineHeight::relative(1.3f);
    t.wrapping = norve_gui::text::Wrapping::None;
    return norve_gui::text::measure(t).width;
}

uint64_t text_widths_measured() { return measured; }

std::string fitted_with(std::string_view text, std::string_view suffix, float max_width, const TextMeasure& measure) {
    const std::string whole = norve_gui::text::repair_utf8(text);
    std::string joined = whole + std::string(suffix);
    if (measure(joined) <= max_width) return joined;

    const std::vector<size_t> bounds = norve_gui::text::grapheme_boundaries(whole);
    const auto candidate = [&](size_t clusters) {
        // Blank clusters at the cut are dropped, so "Warm Lead" cut after five clusters gives
        // "Warm…" without a space before the ellipsis.
        size_t kept = clusters;
        while (kept > 0 && presets::is_blank(std::string_view(whole).substr(bounds[kept - 1], bounds[kept] - bounds[kept - 1])))
            --kept;
        return whole.substr(0, bounds[kept]) + "\u2026" + std::string(suffix);
    };
    // Cutting at low is known to fit, or is 0 and accepted unmeasured; high is known not to fit.
    // With eight clusters of which five fit, the search tries 4, 6 and 5, then stops at low = 5.
    size_t low = 0, high = bounds.size() - 1;
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        if (measure(candidate(mid)) <= max_width) low = mid;
        else high = mid;
    }
    return candidate(low);
}

std::string fitted(std::string_view text, std::string_view suffix, float max_width, float size) {
    return fitted_with(text, suffix, max_width, [size](std::string_view t) {
        return text_width(t, norve_gui::text::Weight::Normal, size);
    });
}

}  // namespace ui::preset_menu

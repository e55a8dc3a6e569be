/*
 * Checks finished frames against the layout and the telemetry, and holds the small rules for
 * scales, file names and case selection. The meter and scope checks turn logical component bounds
 * into pixels with the frame's scale, read four bytes per pixel, and return nothing on success or
 * a message for the first failure. They only read the pixels; unpremultiply alone changes a
 * buffer.
 */
#include "verification/checks.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "displays/meter.hpp"

namespace verification {

namespace {

// A logical coordinate times the scale, truncated to a whole pixel (negative gives 0).
uint32_t truncated(float logical, float scale) {
    // For example, 10.5 at scale 1.5 is 15.75 and gives pixel 15, where rounded() gives 16.
    const float v = logical * scale;
    return v > 0 ? static_cast<uint32_t>(v) : 0;
}

// The same rounded half away from zero.
uint32_t rounded(float logical, float scale) {
    const float v = std::round(logical * scale);
    return v > 0 ? static_cast<uint32_t>(v) : 0;
}

const uint8_t* pixel(const Pixels& pixels, uint32_t width, uint32_t x, uint32_t y) {
    // Widened to size_t before multiplying so that large frames can't overflow 32 bits. At width
    // 100, pixel (3, 2) starts at byte 812. Only the buffer's end is checked: an x beyond the
    // width would land in a later row, so callers test it first.
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return at + 4 <= pixels.size() ? pixels.data() + at : nullptr;
}

bool trace_pixel(const uint8_t* p) {
    // The first byte must exceed the third by more than 40: 200 against 150 passes, 200 against
    // 170 doesn't. The pointer must not be null.
    return p[0] > 120 && p[3] > 128 && p[0] > std::min(p[2] + 40, 255);
}

}  // namespace

ComponentMap component_map(const std::vector<layout::Component>& components) {
    ComponentMap map;
    // If an id occurs twice, the later component replaces the earlier one.
    for (const layout::Component& c : components) map[c.id] = {c.bounds, c.parameter};
    return map;
}

int lit_bars(float peak, uint32_t channel) {
    // Rounding down means a bar counts as lit only when the level reaches its full height.
    return static_cast<int>(std::floor(ui::meter_level(peak, channel) * METER_BARS));
}

std::optional<std::string> check_meters(const std::vector<layout::Component>& components,
                                        const std::array<float, 4>& meters, const Pixels& pixels, uint32_t width,
                                        uint32_t height, float scale, const std::string& case_name) {
    for (const layout::Component& c : components) {
        if (c.kind != "meter") continue;
        const uint32_t channel = displays::meter_channel(c.appearance);
        const int lit = lit_bars(meters[channel & 3], channel);
        const auto [bx, by, bw, bh] = c.bounds;
        const uint32_t x = truncated(bx + bw / 2, scale);
        const bool input = c.appearance.size() > 4 && c.appearance.rfind("input", 0) == 0;
        for (int i = 0; i < METER_BARS; ++i) {
            // Samples the middle of each bar, counted from the bottom. With eight bars in a meter
            // at y 100 and 80 high, bar 0 is read at 175 and bar 7 at 105.
            const uint32_t y = truncated(by + bh - (static_cast<float>(i) + 0.5f) * bh / METER_BARS, scale);
            const uint8_t* p = x < width && y < height ? pixel(pixels, width, x, y) : nullptr;
            // A point outside the frame counts as black, so it fails for a lit bar and passes for
            // a dark one.
            const int brightness = p ? std::max({p[0], p[1], p[2]}) : 0;
            if ((brightness >= LIT_BRIGHTNESS) != (i < lit))
                return fmt::format("Incorrect whole-bar mask: {}, {}, bar {}, lit {}, brightness {}", case_name, c.id, i,
                                   lit, brightness);
            // A lit input bar needs its third byte above its first; an output bar needs the
            // reverse or equality.
            if (i < lit && p && (input ? !(p[2] > p[0]) : !(p[2] <= p[0])))
                return fmt::format("Meter color differs from its input/output role: {}", c.id);
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_scope_trace(const ui::ProUi& editor, const std::vector<layout::Component>& components,
                                             const Pixels& pixels, float scale, uint32_t width) {
    // A covered editor or a layout without the scope passes, as there is no trace to look for.
    if (!editor.uncovered() || components.empty()) return std::nullopt;
    auto scope = std::find_if(components.begin(), components.end(), [](const auto& c) { return c.id == "utility.scope"; });
    if (scope == components.end()) return std::nullopt;
    const auto [x, y, w, h] = scope->bounds;
    const uint32_t left = rounded(x, scale), right = rounded(x + w, scale);
    const uint32_t top = rounded(y, scale), bottom = rounded(y + h, scale);
    // The height comes from the buffer size; the zero test avoids a division by zero.
    const uint32_t height = width == 0 ? 0 : static_cast<uint32_t>(pixels.size() / 4 / width);
    uint32_t columns = 0, traced = 0;
    for (uint32_t cx = left; cx < right; ++cx) {
        // Columns outside the frame are counted too but can't be traced, so a cut-off scope lowers
        // the share.
        ++columns;
        for (uint32_t cy = top; cy < bottom && cx < width && cy < height; ++cy) {
            if (trace_pixel(pixel(pixels, width, cx, cy))) {
                ++traced;
                break;
            }
        }
    }
    // In whole numbers, 200 columns need 180 traced and 199 need 179; an empty scope passes.
    if (traced >= columns * 9 / 10) return std::nullopt;
    return fmt::format("The scope's output trace is missing from {} of {} columns", columns - traced, columns);
}

// Works in place and must run once per buffer, as a second run would brighten the colors again.
// With alpha 51, a stored 20 becomes 100. Alpha 0 is skipped because it can't be divided by, and
// alpha 255 needs no change.
void unpremultiply(Pixels& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint8_t alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        const float a = static_cast<float>(alpha) / 255.0f;
        for (size_t c = 0; c < 3; ++c) {
            const float straight = std::round(std::min(static_cast<float>(pixels[i + c]) / a, 255.0f));
            pixels[i + c] = static_cast<uint8_t>(std::clamp(straight, 0.0f, 255.0f));
        }
    }
}

std::optional<std::string> refused(const ScaleRange& range, float scale) {
    // Both limits are allowed. NaN fails both comparisons and is refused.
    if (scale >= range.low && scale <= range.high) return std::nullopt;
    return std::string(range.refusal);
}

std::string scale_text(float scale) { return fmt::format("{}", scale); }

std::string capture_file_name(const std::string& case_name, float scale) {
    if (scale == 1.0f) return case_name + ".png";
    return fmt::format("{}@{}x.png", case_name, scale_text(scale));
}

std::vector<Case> matching_cases(std::vector<Case> cases, const std::vector<std::string>& names) {
    if (names.empty()) return cases;
    std::vector<Case> kept;
    for (Case& c : cases) {
        const std::string full = c.full_name();
        // Names match as prefixes, so "amp-signal" also keeps "amp-signal-inverse". Kept cases
        // stay in order, and names that match nothing give an empty list.
        if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return full.rfind(n, 0) == 0; }))
            kept.push_back(std::move(c));
    }
    return kept;
}

}  // namespace verification

// The checks the image tools run on a drawn editor frame, and the small rules around them:
// component maps (CPU and GPU layouts must agree exactly), the meters' whole-bar masks and
// role colours, the scope's output trace, overlay un-premultiplying and capture file names.
// Pure functions over pixels and components; no GPU needed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout.hpp"
#include "verification/cases.hpp"
#include "verification/headless.hpp"

namespace verification {

// Component id -> (bounds, parameter); of several components with one id the last wins.
using ComponentMap = std::map<std::string, std::pair<layout::Bounds, std::optional<uint32_t>>>;
ComponentMap component_map(const std::vector<layout::Component>& components);

inline constexpr int METER_BARS = 10;
inline constexpr int LIT_BRIGHTNESS = 161;
// Whole bars a meter lights for a linear peak on its channel (0, 1 input; 2, 3 output).
int lit_bars(float peak, uint32_t channel);

// Every meter component must light exactly its whole bars, in blue for input meters and in
// a warm colour for output meters. The first fault's message, or nothing.
std::optional<std::string> check_meters(const std::vector<layout::Component>& components,
                                        const std::array<float, 4>& meters, const Pixels& pixels, uint32_t width,
                                        uint32_t height, float scale, const std::string& case_name);

// The scope's output trace must reach nine tenths of the scope's columns. Nothing when it
// does, or when the check does not apply (a panel is open, no components, no scope).
std::optional<std::string> check_scope_trace(const ui::ProUi& editor, const std::vector<layout::Component>& components,
                                             const Pixels& pixels, float scale, uint32_t width);

// Straight colour from premultiplied: each channel of a partly transparent pixel divided by
// its alpha, rounded half away from zero and clamped; alpha 0 and 255 stay as they are.
void unpremultiply(Pixels& pixels);

// The scales a tool draws at, inclusive; anything else (a NaN too) is refused with the text.
struct ScaleRange {
    float low, high;
    const char* refusal;
};
inline constexpr ScaleRange CAPTURE_SCALES{0.5f, 8.0f, "Capture scale must be between 0.5 and 8"};
inline constexpr ScaleRange OVERLAY_SCALES{1.0f, 8.0f, "Overlay scale must be between 1 and 8"};
std::optional<std::string> refused(const ScaleRange& range, float scale);

// "amp.png", "amp@2x.png", "amp@1.5x.png": the scale in its shortest decimal form.
std::string capture_file_name(const std::string& case_name, float scale);
// A scale in its shortest decimal form ("4", "1.5").
std::string scale_text(float scale);

// The cases, in order, whose full name begins with one of `names`; every case without names.
std::vector<Case> matching_cases(std::vector<Case> cases, const std::vector<std::string>& names);

}  // namespace verification

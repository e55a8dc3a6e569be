// Fitting texts into a width: the measured width of a text on one line in "PT Sans", and
// `fitted`, which shortens a text to the longest start that fits, followed by "…" and a
// suffix. Preset names (the preset menu and its selector) and device names (the settings
// panel) are shortened this way.
//
// Shortening never splits an extended grapheme cluster, so a combining mark stays with its
// letter and an emoji sequence stays whole; the kept start loses its trailing white space
// before the "…". The binary search over the clusters measures about log2(clusters)
// candidates. Bytes that are not UTF-8 are first repaired (each bad run one U+FFFD), as
// the text engine would show them.
//
// Threads: any thread but the audio thread. Measuring is the expensive step; callers that
// rebuild often keep what they measured (per thread), and text_widths_measured() lets a
// test see whether they did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "norve/gui/font_registry.hpp"

namespace ui::preset_menu {

// Width of the text laid out on one line with unbounded width, line height 1.3 x size.
// Loads the fonts first.
float text_width(std::string_view text, norve_gui::text::Weight weight, float size);

// How many times text_width ran on this thread.
uint64_t text_widths_measured();

// The width of a text at the caller's size and face.
using TextMeasure = std::function<float(std::string_view text)>;

// Text and suffix joined when that fits in max_width; else the longest start of the text,
// trailing white space removed, then "…" and the suffix ("…" and the suffix alone when not
// even one cluster fits).
std::string fitted_with(std::string_view text, std::string_view suffix, float max_width, const TextMeasure& measure);

// fitted_with in PT Sans regular at the given size.
std::string fitted(std::string_view text, std::string_view suffix, float max_width, float size);

}  // namespace ui::preset_menu

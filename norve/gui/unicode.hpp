// Unicode services of the text engine (ICU): repairing bytes that are not UTF-8, decoding,
// extended grapheme clusters and line-break opportunities. Offsets are bytes of UTF-8.
//
// Threads: any thread; the ICU iterators are kept per thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace norve_gui::text {

// The content as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

// The code point at offset `at` of valid UTF-8; `at` moves past it.
char32_t decode_utf8(std::string_view utf8, size_t& at);

// Byte offsets of the extended grapheme cluster boundaries of valid UTF-8, from 0 to
// size() inclusive (just {0} for an empty text).
std::vector<size_t> grapheme_boundaries(std::string_view utf8);

// Byte offsets, strictly between 0 and size(), before which a line may break.
std::vector<size_t> line_break_opportunities(std::string_view utf8);

}  // namespace norve_gui::text

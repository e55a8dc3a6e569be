// UTF-8 repair and decoding with ICU's decoder, segmentation by ICU's break iterators
// reading the UTF-8 in place.
#include "norve/gui/unicode.hpp"

#include <unicode/ubrk.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

namespace norve_gui::text {

namespace {

struct BreakCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakCloser>;

// One iterator of each kind per thread: opening one loads ICU's rules, which costs far
// more than a whole short text.
UBreakIterator* iterator(UBreakIteratorType type) {
    thread_local BreakIterator characters, lines;
    BreakIterator& slot = type == UBRK_CHARACTER ? characters : lines;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ubrk_open(type, "", nullptr, 0, &status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
}

// The boundaries that `type` finds in `utf8`, 0 and the end included.
std::vector<size_t> boundaries(UBreakIteratorType type, std::string_view utf8) {
    std::vector<size_t> out{0};
    UBreakIterator* it = iterator(type);
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (it != nullptr && U_SUCCESS(status)) ubrk_setUText(it, &text, &status);
    if (it != nullptr && U_SUCCESS(status)) {
        for (int32_t b = ubrk_following(it, 0); b != UBRK_DONE; b = ubrk_next(it)) {
            out.push_back(static_cast<size_t>(b));
        }
    }
    utext_close(&text);
    if (out.back() != utf8.size()) {
        // ICU unavailable: every code point is its own cluster and break.
        out.assign(1, 0);
        for (size_t at = 0; at < utf8.size();) {
            decode_utf8(utf8, at);
            out.push_back(at);
        }
    }
    return out;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t at = 0; at < length;) {
        const int32_t begin = at;
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);  // ICU skips each maximal ill-formed subsequence
        if (c < 0) {
            out.append("\xef\xbf\xbd");
        } else {
            out.append(bytes.substr(static_cast<size_t>(begin), static_cast<size_t>(at - begin)));
        }
    }
    return out;
}

char32_t decode_utf8(std::string_view utf8, size_t& at) {
    const auto* data = reinterpret_cast<const uint8_t*>(utf8.data());
    auto i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(data, i, static_cast<int32_t>(utf8.size()), c);
    at = static_cast<size_t>(i);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

std::vector<size_t> grapheme_boundaries(std::string_view utf8) {
    return boundaries(UBRK_CHARACTER, utf8);
}

std::vector<size_t> line_break_opportunities(std::string_view utf8) {
    std::vector<size_t> all = boundaries(UBRK_LINE, utf8);
    // Keep the inner ones only.
    if (all.size() <= 2) return {};
    return {all.begin() + 1, all.end() - 1};
}

}  // namespace norve_gui::text

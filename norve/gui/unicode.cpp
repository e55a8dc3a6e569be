// UTF-8 repair and decoding by hand (a table of the valid byte ranges), segmentation by
// ICU's break iterators reading the UTF-8 in place.
#include "norve/gui/unicode.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

namespace norve_gui::text {

namespace {

// Valid UTF-8 by lead byte: the number of continuation bytes and the range allowed for
// the first of them (which rules out overlong forms, surrogates and values past U+10FFFF).
struct Lead {
    uint8_t lo, hi;        // lead bytes covered
    int continuation;
    uint8_t first_lo, first_hi;
};
constexpr Lead LEADS[] = {
    {0xc2, 0xdf, 1, 0x80, 0xbf}, {0xe0, 0xe0, 2, 0xa0, 0xbf}, {0xe1, 0xec, 2, 0x80, 0xbf},
    {0xed, 0xed, 2, 0x80, 0x9f}, {0xee, 0xef, 2, 0x80, 0xbf}, {0xf0, 0xf0, 3, 0x90, 0xbf},
    {0xf1, 0xf3, 3, 0x80, 0xbf}, {0xf4, 0xf4, 3, 0x80, 0x8f},
};

// Length of the valid sequence at `at`, or 0 with `bad` = the length of the maximal
// invalid subsequence to replace by one U+FFFD.
size_t valid_length(std::string_view s, size_t at, size_t& bad) {
    const auto b = static_cast<uint8_t>(s[at]);
    if (b < 0x80) return 1;
    const Lead* lead = nullptr;
    for (const Lead& l : LEADS) {
        if (b >= l.lo && b <= l.hi) lead = &l;
    }
    bad = 1;
    if (lead == nullptr) return 0;
    for (int k = 1; k <= lead->continuation; ++k) {
        if (at + k >= s.size()) return 0;
        const auto c = static_cast<uint8_t>(s[at + k]);
        const uint8_t lo = k == 1 ? lead->first_lo : 0x80;
        const uint8_t hi = k == 1 ? lead->first_hi : 0xbf;
        if (c < lo || c > hi) return 0;
        bad = static_cast<size_t>(k) + 1;
    }
    return static_cast<size_t>(lead->continuation) + 1;
}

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
    size_t at = 0;
    while (at < bytes.size()) {
        size_t bad = 0;
        const size_t n = valid_length(bytes, at, bad);
        if (n > 0) {
            out.append(bytes.substr(at, n));
            at += n;
        } else {
            out.append("\xef\xbf\xbd");
            at += bad;
        }
    }
    return out;
}

char32_t decode_utf8(std::string_view s, size_t& at) {
    const auto b = static_cast<uint8_t>(s[at]);
    const int extra = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : b & (0x3f >> extra);
    ++at;
    for (int k = 0; k < extra && at < s.size(); ++k, ++at) {
        cp = (cp << 6) | (static_cast<uint8_t>(s[at]) & 0x3f);
    }
    return cp;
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

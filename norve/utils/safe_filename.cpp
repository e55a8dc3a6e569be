#include "norve/utils/safe_filename.hpp"

#include <algorithm>
#include <array>

namespace norve_utils {

namespace {

struct Span32 { char32_t first, last; };
// Every code point with the White_Space property.
constexpr std::array<Span32, 10> WHITE_SPACE = {{
    {0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
}};

constexpr std::string_view BAD_MARKS = "/\\:*?<>|\"";

// One character of UTF-8 text: its code point and byte length. A byte that does not start
// a well-formed sequence stands for itself (a code point no rule matches).
struct Char { char32_t code; size_t length; };

Char next_char(std::string_view text, size_t at) {
    constexpr char32_t NOT_A_CHAR = 0xFFFFFFFF;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return {c, 1};
    const size_t extra = c >= 0xF8 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || at + extra >= text.size()) return {NOT_A_CHAR, 1};
    char32_t code = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80) return {NOT_A_CHAR, 1};
        code = (code << 6) | (cc & 0x3F);
    }
    return {code, extra + 1};
}

bool is_bad(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c < 0x80 && BAD_MARKS.find(char(c)) != std::string_view::npos);
}

template <typename Pred>
std::string_view trim_by(std::string_view text, Pred trimmed) {
    size_t begin = 0;
    while (begin < text.size()) {
        const Char ch = next_char(text, begin);
        if (!trimmed(ch.code)) break;
        begin += ch.length;
    }
    // Find the end by walking forward and remembering the end of the last kept character.
    size_t end = begin;
    for (size_t at = begin; at < text.size();) {
        const Char ch = next_char(text, at);
        at += ch.length;
        if (!trimmed(ch.code)) end = at;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

bool is_white_space(char32_t c) {
    return std::any_of(WHITE_SPACE.begin(), WHITE_SPACE.end(), [c](const Span32& s) { return c >= s.first && c <= s.last; });
}

std::string_view trim_white_space(std::string_view text) { return trim_by(text, is_white_space); }

std::string safe_filename(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    bool in_bad_run = false;
    for (size_t at = 0; at < text.size();) {
        const Char ch = next_char(text, at);
        if (is_bad(ch.code)) {
            if (!in_bad_run) replaced.push_back('-');
            in_bad_run = true;
        } else {
            replaced.append(text.substr(at, ch.length));
            in_bad_run = false;
        }
        at += ch.length;
    }
    return std::string(trim_by(replaced, [](char32_t c) { return c == '-' || c == '.' || is_white_space(c); }));
}

}  // namespace norve_utils

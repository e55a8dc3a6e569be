/*
 * Turns arbitrary bytes into text that fits on one line, and turns such text back. Escaping walks
 * the input one UTF-8 sequence at a time: a range check decides whether the bytes at a position
 * form a character, which is then copied, named or written as a code, while a byte that fits
 * nowhere is written alone in hexadecimal. Unescaping walks byte by byte and reads the same table
 * of named escapes, so a change to that table changes both directions together.
 */
#include "norve/utils/escaped_text.hpp"

#include <cstdint>
#include <iterator>

namespace norve_utils::escaped_text {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 (Unicode's table
// of well-formed byte sequences: no overlong forms, no surrogates, nothing above U+10FFFF).
size_t sequence_length(std::string_view bytes, size_t at) {
    // A position past the end reads as 0, which no continuation range accepts, so a sequence cut
    // off by the end of the input fails without a bounds test of its own.
    const auto byte = [&](size_t i) { return at + i < bytes.size() ? uint8_t(bytes[at + i]) : uint8_t(0); };
    const auto within = [](uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; };
    const uint8_t b0 = byte(0);
    if (b0 < 0x80) return 1;
    if (within(b0, 0xC2, 0xDF)) return within(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (within(b0, 0xE0, 0xEF)) {
        // E0 9F BF would spell U+07FF in three bytes, so E0 needs A0 or more; ED A0 80 would be
        // the surrogate U+D800, so ED stops at 9F.
        const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return within(byte(1), lo, hi) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (within(b0, 0xF0, 0xF4)) {
        // Likewise F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
        const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return within(byte(1), lo, hi) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

constexpr char DIGITS[] = "0123456789abcdef";

void append_hex(std::string& out, uint8_t b) {
    out += "\\x";
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0xF];
}

// "\u{...}" with the code in lower-case hexadecimal, without leading zeros.
void append_code(std::string& out, uint32_t code) {
    out += "\\u{";
    // Six digits at most. The skipping stops at shift 0, so code 0 still gives one digit; 0x1b
    // stops at shift 4 and gives "1b".
    int shift = 20;
    while (shift > 0 && (code >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out += DIGITS[(code >> shift) & 0xF];
    out += '}';
}

// The caller checks that the code is a scalar value. U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Named {
    char byte;
    char letter;
};
// The double quote, last, is escaped only in a quoted message.
constexpr Named NAMED[] = {{'\\', '\\'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'"', '"'}};
// Drops the last entry, so the double quote must stay last. unescape counts with this too and
// refuses a backslash before a double quote.
constexpr size_t UNQUOTED = std::size(NAMED) - 1;

// The escaped form, with the named escapes NAMED[0, named).
std::string escaped(std::string_view bytes, size_t named) {
    const auto letter_of = [&](char c) -> char {
        for (size_t i = 0; i < named; ++i)
            if (NAMED[i].byte == c) return NAMED[i].letter;
        return 0;
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = sequence_length(bytes, at);
        if (length == 0) {
            // Only one byte is consumed, so the next gets its own chance: E2 82 41 becomes
            // "\xe2\x82A".
            append_hex(out, uint8_t(bytes[at]));
            ++at;
            continue;
        }
        const auto b0 = uint8_t(bytes[at]);
        // C1 controls are the two-byte sequences C2 80 to C2 9F, U+0080 to U+009F.
        const bool c1 = length == 2 && b0 == 0xC2 && uint8_t(bytes[at + 1]) < 0xA0;
        // Tested before the control characters, since tab, line feed and carriage return are below
        // 0x20 and would otherwise come out as codes.
        if (const char letter = length == 1 ? letter_of(bytes[at]) : 0) {
            out += '\\';
            out += letter;
        } else if (b0 < 0x20 || b0 == 0x7F) {
            append_code(out, b0);
        } else if (c1) {
            // After C2 the second byte equals the code: C2 85 is U+0085.
            append_code(out, uint8_t(bytes[at + 1]));
        } else {
            out.append(bytes.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace

std::string escape(std::string_view bytes) { return escaped(bytes, UNQUOTED); }

std::string quoted(std::string_view bytes) { return '"' + escaped(bytes, std::size(NAMED)) + '"'; }

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (++at == text.size()) return std::nullopt;
        const char letter = text[at];
        bool named = false;
        for (size_t i = 0; i < UNQUOTED; ++i)
            if (letter == NAMED[i].letter) {
                out += NAMED[i].byte;
                named = true;
            }
        if (named) continue;
        if (letter == 'u') {
            // "{", one to six hexadecimal digits naming a Unicode scalar value, "}".
            if (++at == text.size() || text[at] != '{') return std::nullopt;
            uint32_t code = 0;
            size_t digits = 0;
            // Ends on the closing brace or at the end of the text; the outer loop's increment then
            // steps over the brace.
            while (++at < text.size() && text[at] != '}') {
                const int value = hex_value(text[at]);
                // The digit limit also keeps the code within 24 bits, so the multiplication below
                // cannot overflow.
                if (value < 0 || ++digits > 6) return std::nullopt;
                code = code * 16 + uint32_t(value);
            }
            if (at == text.size() || digits == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            append_utf8(out, code);
            continue;
        }
        // The count includes the "x" itself: "\x4" leaves 2 and is refused.
        if (letter != 'x' || text.size() - at < 3) return std::nullopt;
        const int high = hex_value(text[at + 1]), low = hex_value(text[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        at += 2;
    }
    return out;
}

}  // namespace norve_utils::escaped_text

#include "norve/utils/escaped_text.hpp"

#include <cstdint>

namespace norve_utils::escaped_text {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 (Unicode's table
// of well-formed byte sequences: no overlong forms, no surrogates, nothing above U+10FFFF).
size_t sequence_length(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) { return at + i < bytes.size() ? uint8_t(bytes[at + i]) : uint8_t(0); };
    const auto within = [](uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; };
    const uint8_t b0 = byte(0);
    if (b0 < 0x80) return 1;
    if (within(b0, 0xC2, 0xDF)) return within(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (within(b0, 0xE0, 0xEF)) {
        const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return within(byte(1), lo, hi) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (within(b0, 0xF0, 0xF4)) {
        const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return within(byte(1), lo, hi) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void append_hex(std::string& out, uint8_t b) {
    constexpr char DIGITS[] = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0xF];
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
constexpr Named NAMED[] = {{'\\', '\\'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}};

}  // namespace

std::string escape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = sequence_length(bytes, at);
        const auto b0 = uint8_t(bytes[at]);
        // C1 controls are the two-byte sequences C2 80 to C2 9F.
        const bool control = b0 < 0x20 || b0 == 0x7F || (length == 2 && b0 == 0xC2 && uint8_t(bytes[at + 1]) < 0xA0);
        if (length != 0 && !control && b0 != '\\') {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        const size_t taken = length == 0 ? 1 : length;
        for (size_t i = at; i < at + taken; ++i) {
            bool named = false;
            for (const Named& n : NAMED)
                if (bytes[i] == n.byte) {
                    out += '\\';
                    out += n.letter;
                    named = true;
                }
            if (!named) append_hex(out, uint8_t(bytes[i]));
        }
        at += taken;
    }
    return out;
}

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
        for (const Named& n : NAMED)
            if (letter == n.letter) {
                out += n.byte;
                named = true;
            }
        if (named) continue;
        if (letter != 'x' || text.size() - at < 3) return std::nullopt;
        const int high = hex_value(text[at + 1]), low = hex_value(text[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        at += 2;
    }
    return out;
}

}  // namespace norve_utils::escaped_text

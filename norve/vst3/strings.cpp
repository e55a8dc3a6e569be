/*
 * Converts text between UTF-8 and the UTF-16 and 8-bit arrays of the VST3 interfaces. copy_utf16
 * walks its input with decode, to_utf8 builds its result with append_utf8, and copy_ascii copies
 * bytes without decoding them. In the two conversions malformed input becomes U+FFFD and the work
 * goes on, so bad text does not make them fail.
 */
#include "norve/vst3/strings.hpp"

#include <cstring>
#include <vector>

namespace norve_vst3 {

namespace {

// Decodes one UTF-8 sequence at text[i]; invalid bytes read as U+FFFD, one byte each.
char32_t decode(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. Anything below it is an overlong form: C0 80
    // decodes to 0, which is under 0x80, and reads as U+FFFD.
    char32_t min = 0;
    if (lead < 0x80) { ++i; return lead; }
    if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; min = 0x10000; }
    else { ++i; return 0xFFFD; }
    if (i + length > text.size()) { ++i; return 0xFFFD; }
    for (size_t k = 1; k < length; ++k) {
        // An error consumes the lead byte alone, so a valid character right after a broken
        // sequence is still decoded.
        if ((byte(i + k) & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += length;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void copy_ascii(Steinberg::char8* out, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    // One byte is kept for the terminator. With capacity 4, "caé" (63 61 C3 A9) starts at n = 3,
    // finds the continuation byte A9 there and steps back to 2, leaving "ca".
    size_t n = std::min(text.size(), capacity - 1);
    // Step back over continuation bytes so a cut never splits a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, capacity - n);
}

void copy_utf16(Steinberg::char16* out, size_t capacity, std::string_view utf8) {
    if (capacity == 0) return;
    size_t used = 0;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = decode(utf8, i);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        // A surrogate pair that does not fit whole ends the copy, so no lone half is written.
        if (used + units > capacity - 1) break;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600, which gives D83D here and DE00 below.
            out[used++] = static_cast<Steinberg::char16>(0xD800 + ((cp - 0x10000) >> 10));
            out[used++] = static_cast<Steinberg::char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[used++] = static_cast<Steinberg::char16>(cp);
        }
    }
    for (size_t k = used; k < capacity; ++k) out[k] = 0;
}

std::string to_utf8(const Steinberg::char16* text, size_t max_units) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; i < max_units && text[i] != 0; ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        // The following unit is read only inside max_units, so a high surrogate in the last unit
        // counts as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < max_units) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

}  // namespace norve_vst3

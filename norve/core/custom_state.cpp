/*
 * Turns integers, doubles and strings into little-endian bytes and reads them back through a
 * cursor. Every cursor read ends in take, which checks the length before it moves the position, so
 * a short read changes nothing. BlockWriter frames payloads whose size is not known beforehand: it
 * appends a placeholder length, lets the caller append the payload, and patches in the real length
 * when the next entry begins or finish is called.
 */
#include "norve/core/custom_state.hpp"

#include <bit>
#include <cstring>

namespace norve_core::custom_state {

std::optional<std::span<const uint8_t>> StateCursor::take(size_t count) {
    // Comparing with what is left, rather than adding count to pos_, keeps a huge count from
    // wrapping around and passing.
    if (count > remaining()) return std::nullopt;
    auto part = bytes_.subspan(pos_, count);
    pos_ += count;
    return part;
}

namespace {
template <typename T>
std::optional<T> read_le(StateCursor& cursor) {
    auto raw = cursor.take(sizeof(T));
    if (!raw) return std::nullopt;
    T value = 0;
    // Shifts make the result independent of the machine's byte order: bytes 01 02 00 00 give
    // 0x0201, which is 513.
    for (size_t i = 0; i < sizeof(T); ++i) value |= T((*raw)[i]) << (8 * i);
    return value;
}

template <typename T>
void append_le(Bytes& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(value >> (8 * i)));
}
}  // namespace

std::optional<uint32_t> StateCursor::read_u32() { return read_le<uint32_t>(*this); }
std::optional<uint64_t> StateCursor::read_u64() { return read_le<uint64_t>(*this); }
std::optional<double> StateCursor::read_f64() {
    auto bits = read_u64();
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
}

void append_u32(Bytes& out, uint32_t value) { append_le(out, value); }
void append_u64(Bytes& out, uint64_t value) { append_le(out, value); }
void append_f64(Bytes& out, double value) { append_le(out, std::bit_cast<uint64_t>(value)); }
void append_bytes(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

uint32_t load_u32(const uint8_t* at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
    return value;
}

uint64_t load_u64(const uint8_t* at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= uint64_t(at[i]) << (8 * i);
    return value;
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        // 0xC0 and 0xC1 could only start overlong forms, so beginning at 0xC2 means two-byte
        // sequences need no overlong check below.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        // i + extra is the index of the last byte needed: E2 82 alone has n = 2 and extra = 2, so
        // 2 >= 2 refuses it.
        if (i + extra >= n) return false;  // truncated sequence
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace StateField {
void write_field(Bytes& out, std::string_view text) {
    append_u32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
void write_field(Bytes& out, uint32_t value) { append_u32(out, value); }
void write_field(Bytes& out, int32_t value) { append_u32(out, static_cast<uint32_t>(value)); }

std::optional<std::string> read_string(StateCursor& cursor) {
    // The copy makes the two reads act as one: if the payload is short or not UTF-8, the caller's
    // cursor still stands before the length prefix.
    StateCursor probe = cursor;
    auto length = probe.read_u32();
    if (!length) return std::nullopt;
    auto raw = probe.take(*length);
    if (!raw) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(raw->data()), raw->size());
    if (!is_valid_utf8(text)) return std::nullopt;
    cursor = probe;
    return text;
}
std::optional<uint32_t> read_u32(StateCursor& cursor) { return cursor.read_u32(); }
std::optional<int32_t> read_i32(StateCursor& cursor) {
    auto raw = cursor.read_u32();
    if (!raw) return std::nullopt;
    return static_cast<int32_t>(*raw);
}
}  // namespace StateField

// The count goes out before any entry, so the caller must know it in advance and begin exactly
// that many.
BlockWriter::BlockWriter(Bytes& out, uint32_t count) : out_(out) { append_u32(out_, count); }

void BlockWriter::close_entry() {
    // Nothing is open before the first entry or after finish.
    if (!length_at_) return;
    // The length excludes its own four bytes: with the field at 10 and 20 bytes written, start is
    // 14 and the length 6.
    const size_t start = *length_at_ + 4;
    const auto length = static_cast<uint32_t>(out_.size() - start);
    for (size_t i = 0; i < 4; ++i) out_[*length_at_ + i] = uint8_t(length >> (8 * i));
    length_at_.reset();
}

void BlockWriter::begin_entry(std::string_view key) {
    close_entry();
    StateField::write_field(out_, key);
    // An index, not a pointer, because appending the payload may reallocate the vector.
    length_at_ = out_.size();
    append_u32(out_, 0);
}

// Without this call the last entry would keep its placeholder length of 0.
void BlockWriter::finish() { close_entry(); }

}  // namespace norve_core::custom_state

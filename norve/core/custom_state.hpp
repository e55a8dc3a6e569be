// Byte encodings of persisted non-parameter fields and the cursor that reads them back.
// Everything is little-endian with u32 length prefixes and no padding. Readers never read
// past the bytes they were given: a short or invalid field reads as absent and the caller
// decides what that means. Main-thread code; nothing here is used on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norve_core::custom_state {

using Bytes = std::vector<uint8_t>;

// A read position over borrowed bytes. A failed read leaves the position where it was.
class StateCursor {
public:
    explicit StateCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t remaining() const { return bytes_.size() - pos_; }
    size_t position() const { return pos_; }
    std::optional<std::span<const uint8_t>> take(size_t count);
    // The next count bytes; absent (position unchanged) when fewer remain.
    std::optional<std::span<const uint8_t>> read_bytes(size_t count) { return take(count); }
    std::optional<uint32_t> read_u32();
    std::optional<uint64_t> read_u64();
    std::optional<double> read_f64();

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

void append_u32(Bytes& out, uint32_t value);
void append_u64(Bytes& out, uint64_t value);
void append_f64(Bytes& out, double value);
void append_bytes(Bytes& out, std::span<const uint8_t> bytes);

// Little-endian loads from a position the caller has checked to be in range.
uint32_t load_u32(const uint8_t* at);
uint64_t load_u64(const uint8_t* at);

bool is_valid_utf8(std::string_view text);

// The field value encodings: String (u32 byte length + UTF-8 bytes), u32 and i32.
namespace StateField {
void write_field(Bytes& out, std::string_view text);
void write_field(Bytes& out, uint32_t value);
void write_field(Bytes& out, int32_t value);
std::optional<std::string> read_string(StateCursor& cursor);   // absent when short or not UTF-8
std::optional<uint32_t> read_u32(StateCursor& cursor);
std::optional<int32_t> read_i32(StateCursor& cursor);
}  // namespace StateField

// A persisted field of a parameter set: writes its payload, reads it back from a cursor
// that covers exactly that payload.
class PersistField {
public:
    virtual ~PersistField() = default;
    virtual void persist_write(Bytes& out) const = 0;
    virtual void persist_read(StateCursor& cursor) = 0;
};

// Builds a block of (key, length, payload) entries: count first, each length patched in
// once its payload is written.
class BlockWriter {
public:
    explicit BlockWriter(Bytes& out, uint32_t count);
    // Starts an entry; the payload is whatever is appended to out() until the next call
    // or finish().
    void begin_entry(std::string_view key);
    void finish();
    Bytes& out() { return out_; }

private:
    void close_entry();
    Bytes& out_;
    std::optional<size_t> length_at_;
};

}  // namespace norve_core::custom_state

// Builds WAV files byte by byte for tests: any format tag, width, channel count and a data
// chunk whose declared size may differ from the bytes that follow.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wav_fixture {

struct Spec {
    uint16_t tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    uint16_t channels = 1;
    uint32_t sample_rate = 48000;
    uint16_t bits = 16;        // container bits (wBitsPerSample)
    uint16_t valid_bits = 0;   // extensible only
    uint16_t sub_format = 1;   // extensible only
    std::vector<uint8_t> data; // sample bytes as stored
    int64_t declared_data_bytes = -1;  // -1: the size of data
    int64_t declared_riff_bytes = -1;  // -1: the size of what follows the RIFF length
    std::vector<uint8_t> extra_chunk_before_fmt;  // e.g. a "LIST" chunk
};

inline void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> build(const Spec& s) {
    std::vector<uint8_t> fmt;
    put16(fmt, s.tag);
    put16(fmt, s.channels);
    put32(fmt, s.sample_rate);
    const uint16_t align = static_cast<uint16_t>(s.channels * ((s.bits + 7) / 8));
    put32(fmt, s.sample_rate * align);
    put16(fmt, align);
    put16(fmt, s.bits);
    if (s.tag == 0xFFFE) {
        put16(fmt, 22);
        put16(fmt, s.valid_bits);
        put32(fmt, 0);
        put16(fmt, s.sub_format);
        const uint8_t guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guid_rest, guid_rest + 14);
    }
    std::vector<uint8_t> body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    body.insert(body.end(), s.extra_chunk_before_fmt.begin(), s.extra_chunk_before_fmt.end());
    body.insert(body.end(), {'f', 'm', 't', ' '});
    put32(body, static_cast<uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    put32(body, static_cast<uint32_t>(s.declared_data_bytes < 0 ? s.data.size() : s.declared_data_bytes));
    body.insert(body.end(), s.data.begin(), s.data.end());
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    put32(out, static_cast<uint32_t>(s.declared_riff_bytes < 0 ? body.size() : s.declared_riff_bytes));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Integer samples of `bits` significant bits, stored left-justified in ceil(bits/8) bytes
// (8 bits and fewer as unsigned around 128).
inline std::vector<uint8_t> int_samples(const std::vector<int32_t>& values, int bits) {
    const int bytes = (bits + 7) / 8;
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        if (bytes == 1) {
            out.push_back(static_cast<uint8_t>((v << (8 - bits)) + 128));
        } else {
            const uint32_t u = static_cast<uint32_t>(v) << (8 * bytes - bits);
            for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(u >> (8 * b)));
        }
    }
    return out;
}

inline std::vector<uint8_t> float_samples(const std::vector<float>& values) {
    std::vector<uint8_t> out;
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put32(out, u);
    }
    return out;
}

}  // namespace wav_fixture

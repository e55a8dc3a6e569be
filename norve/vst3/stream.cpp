/*
 * Moves whole byte runs between memory and an IBStream, looping because one read or write call may
 * transfer less than it was asked for.
 */
#include "norve/vst3/stream.hpp"

#include <algorithm>

namespace norve_vst3 {

using namespace Steinberg;

std::optional<std::vector<uint8_t>> read_all(IBStream& stream, size_t max_bytes) {
    constexpr int32 PIECE = 4096;
    std::vector<uint8_t> bytes;
    uint8_t piece[PIECE];
    for (;;) {
        int32 got = 0;
        const tresult result = stream.read(piece, PIECE, &got);
        if (result != kResultOk && got <= 0) {
            // Some hosts answer the read after the last byte with a failure.
            if (result == kResultFalse) break;
            return std::nullopt;
        }
        if (got <= 0) break;
        got = std::min(got, PIECE);
        // The limit is tested before the insert, so the vector never holds more than max_bytes; a
        // stream of exactly max_bytes is accepted.
        if (bytes.size() + static_cast<size_t>(got) > max_bytes) return std::nullopt;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return bytes;
}

bool write_all(IBStream& stream, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A request is at most 1 MiB, which fits int32; 2.5 MiB takes at least three calls.
        const auto want = static_cast<int32>(std::min<size_t>(bytes.size() - done, 1u << 20));
        int32 wrote = 0;
        if (stream.write(const_cast<uint8_t*>(bytes.data() + done), want, &wrote) != kResultOk || wrote <= 0)
            return false;
        done += static_cast<size_t>(std::min(wrote, want));
    }
    return true;
}

}  // namespace norve_vst3

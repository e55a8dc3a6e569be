// Whole-stream transfers over the host's IBStream: the state is read in pieces of at most
// 4,096 bytes until the stream ends, and written until every byte is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pluginterfaces/base/ibstream.h"

namespace norve_vst3 {

// Everything from the stream's position to its end; absent when a read fails or the
// stream holds more than max_bytes.
std::optional<std::vector<uint8_t>> read_all(Steinberg::IBStream& stream, size_t max_bytes);
// True when every byte was written.
bool write_all(Steinberg::IBStream& stream, std::span<const uint8_t> bytes);

}  // namespace norve_vst3

// Offline render: plays a mono recording through a fresh engine in 256-frame blocks and
// writes the stereo result as a 32-bit float WAV. Runs on the calling thread, as fast as
// the machine allows; nothing here is real-time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace render {

// Writes a 2-channel 32-bit float WAV (extensible format) with min(left, right) frames.
// The error text of the file system when the file cannot be written.
std::optional<std::string> write_stereo(const std::filesystem::path& path, uint32_t sample_rate,
                                        const std::vector<float>& left, const std::vector<float>& right);

}  // namespace render

// PNG writer for frames read back from the GPU: 8-bit RGBA, rows top to bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norve_gpu {

// Encodes the pixels as an 8-bit RGBA PNG of width x height and writes it as the whole file
// at `path` (norve_utils::files::replace_file: a file is replaced whole, with the old one's
// mode; a link is followed; a pipe or device is written straight through). Returns the
// file system's or the encoder's error.
std::optional<std::string> write_png(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width,
                                     uint32_t height);

}  // namespace norve_gpu

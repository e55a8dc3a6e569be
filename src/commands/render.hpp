// Offline render: plays a mono recording through a fresh engine in 256-frame blocks and
// writes the stereo result as a 32-bit float WAV. Runs on the calling thread, as fast as
// the machine allows; nothing here is real-time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands.hpp"
#include "params.hpp"

namespace render {

inline constexpr uint32_t BLOCK = 256;

// A parameter tree for a preset key ("init" for the defaults) with the overrides applied in
// order after it; the error text for an unknown key or an override id that names no parameter.
std::variant<std::shared_ptr<params::ProParams>, std::string> preset_params(
    const std::string& key, const std::vector<commands::Override>& overrides);

// Renders a mono input through a fresh engine reset for this rate, in 256-frame blocks,
// offline. Left and right are exactly as long as the input.
std::pair<std::vector<float>, std::vector<float>> render_samples(params::ProParams& params,
                                                                 const std::vector<float>& input, double sample_rate);

// preset_params, read the input WAV (first channel), render, write; the frames rendered.
std::variant<uint64_t, std::string> render_file(const std::string& key, const std::string& input_path,
                                                const std::string& output_path,
                                                const std::vector<commands::Override>& overrides);

// Writes a 2-channel 32-bit float WAV (extensible format) with min(left, right) frames.
// The error text of the file system when the file cannot be written.
std::optional<std::string> write_stereo(const std::filesystem::path& path, uint32_t sample_rate,
                                        const std::vector<float>& left, const std::vector<float>& right);

}  // namespace render

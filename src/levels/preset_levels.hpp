// The preset loudness tool: plays the two audition recordings (each followed by a second of
// silence) through Init and every factory preset with the offline engine, writes the renders to
// "current" inside the output folder beside the "input.wav" they were made from, and prints one
// markdown table per subfolder: every stereo render of input.wav found there, measured per
// recording and set against the render named Init. Folders of renders made elsewhere can be
// placed beside "current" and are tabled the same way. Single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace levels {

struct Playing {
    std::vector<float> samples;  // single coil, 1 s silence, humbucker, 1 s silence
    std::vector<std::pair<size_t, size_t>> ranges;  // [start, end) of each recording and its silence
    uint32_t rate;

    static std::variant<Playing, std::string> create(const std::filesystem::path& root);
};

struct TableText {
    std::string text;
};

// The table of one folder's renders, or the first error.
std::variant<TableText, std::string> table(const std::filesystem::path& folder, const Playing& playing);

std::optional<std::string> run(const std::filesystem::path& root, const std::filesystem::path& output,
                               std::ostream& out);

// f32 rate as an unsigned 32-bit integer: fraction dropped, negative and NaN 0, saturating.
uint32_t rate_u32(float rate);

}  // namespace levels

// The recordings the measuring tools play: any WAV file read as its first channel, and the two
// audition recordings below the project root (single coil first, then humbucker) at the levels
// the preamp and output measurements use. Loading allocates; errors are the sentences the
// tools print.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calibrate/rig.hpp"

namespace calibrate {

inline constexpr std::string_view SINGLE_COIL = "verification/audition/single-coil-plucks-strum-chord.wav";
inline constexpr std::string_view HUMBUCKER = "verification/audition/humbucker-plucks-strum-chord.wav";
inline constexpr std::string_view RECORDING_LABELS[] = {"SC", "HB"};

// Below this rate the analysis frames and hops of the tools round to no samples at all.
inline constexpr float LOWEST_RATE = 8000.0f;

struct Loaded {
    Clip clip;
    float rate;
};

struct Recordings {
    std::vector<Clip> clips;  // single coil, humbucker
    float rate;
};

// The first channel of a WAV file and its rate; the reader's refusal after the file's path, or
// a refusal of recordings below LOWEST_RATE naming the file.
std::variant<Loaded, std::string> load_clip(const std::filesystem::path& path);

// Both audition recordings at +2 dB, for the preamp-level measurements.
std::variant<Recordings, std::string> load_recordings(const std::filesystem::path& root);

// Both audition recordings at the levels of the output measurements, each followed by one
// second of silence so that the cabinet's tail is heard.
std::variant<Recordings, std::string> load_output_recordings(const std::filesystem::path& root);

}  // namespace calibrate

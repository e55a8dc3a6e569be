// The tuner bench: plays the guitar recordings below the project root, and signals derived
// from them or synthesized on the spot, through the tuner detector exactly as the editor runs
// it, and prints how quickly each open string is named and how steady it reads, how long a
// ringing low E is followed, how the reading tracks a turned peg, a re-pluck and mains hum, and
// what silence, noise and hum alone show. With an output folder it also writes each run's pitch
// trace; a trace that cannot be written ends the run with the file and the system's reason,
// after the report printed so far. Runs on one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tuner/bench_measures.hpp"

namespace tuner_bench {

inline constexpr uint64_t SEED = 0x9E3779B97F4A7C15ull;

// 64-bit xorshift; a draw is uniform in [0, 1), computed in f32.
struct Random {
    uint64_t state = SEED;
    float draw();
};

struct Glide {
    double start;     // s
    double offset;    // cents at the start
    double duration;  // s
};

// Mains hum (60 Hz and its odd harmonics over a little noise) of samples first .. first+count,
// gain = 10^(level / 20) / 0.99221975 for a level in dBFS.
std::vector<float> mains_hum(float rate, float gain, Random& random, uint64_t first, size_t count);
// Four-point interpolation of s at 48,000 Hz, optionally gliding in pitch.
std::vector<float> resample(std::span<const float> s, double rate, const std::optional<Glide>& glide);
// Offsets of the detuned run's readings from the flat run's readings of the same time and note,
// within the glide's window.
std::vector<Deviation> deviations(const Run& detuned, const Run& flat, double a, double c);

std::optional<std::string> run(const std::filesystem::path& root, const std::optional<std::filesystem::path>& out_dir,
                               std::ostream& out);

}  // namespace tuner_bench

// Short stand-ins for the recordings below the project root, built in the test: a temporary
// root holding the two audition recordings and the two tuner recordings as float WAV files of
// plucked tones, at a low rate so that tools that render hundreds of cells stay quick.
#pragma once

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "ir/wav_fixture.hpp"
#include "support/temp_folder.hpp"

namespace recordings_fixture {

// Decaying tones starting at the given times (s), one after another.
inline std::vector<float> plucked(double rate, double seconds, const std::vector<double>& starts,
                                  double frequency = 110.0, float amplitude = 0.3f) {
    std::vector<float> x(static_cast<size_t>(seconds * rate), 0.0f);
    for (double start : starts)
        for (size_t i = static_cast<size_t>(start * rate); i < x.size(); ++i) {
            const double t = double(i) / rate - start;
            x[i] += float(amplitude * std::exp(-t * 6.0) * std::sin(2.0 * std::numbers::pi * frequency * t));
        }
    return x;
}

inline void write_wav(const std::filesystem::path& path, uint32_t rate, const std::vector<float>& samples,
                      uint16_t channels = 1) {
    std::filesystem::create_directories(path.parent_path());
    wav_fixture::Spec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.channels = channels;
    spec.sample_rate = rate;
    spec.data = wav_fixture::float_samples(samples);
    test_support::write_bytes(path, wav_fixture::build(spec));
}

struct Root {
    test_support::TempFolder folder;
    const std::filesystem::path& path() const { return folder.path(); }

    // The audition recordings (single coil, humbucker) with plucks at these times.
    void audition(uint32_t rate, double seconds, const std::vector<double>& plucks) const {
        write_wav(path() / "verification/audition/single-coil-plucks-strum-chord.wav", rate,
                  plucked(rate, seconds, plucks, 110.0));
        write_wav(path() / "verification/audition/humbucker-plucks-strum-chord.wav", rate,
                  plucked(rate, seconds, plucks, 146.8, 0.2f));
    }
    // The tuner recordings: one ringing low E and a shorter one.
    void tuner(uint32_t rate, double ringing_seconds) const {
        write_wav(path() / "verification/tuner/low-e-ringing.wav", rate, plucked(rate, ringing_seconds, {0.5}, 82.41));
        write_wav(path() / "verification/tuner/electric-low-e.wav", rate, plucked(rate, 2.0, {0.25}, 82.41));
    }
};

}  // namespace recordings_fixture

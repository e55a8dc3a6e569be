// Synthetic guitar signals for the tuner tests: plucked strings with decaying, slightly
// inharmonic partials and added noise; steady tones; noise.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace tuner_test {

struct Pluck {
    double fundamental;         // Hz of the string's first partial (inharmonicity included)
    double inharmonicity = 1e-4;  // B: partial k at k f sqrt((1 + B k^2) / (1 + B))
    double decay = 1.5;         // seconds, first partial; higher partials decay faster
    double noise_rms = 0.001;   // white noise added throughout
    double level = 0.3;         // peak of the first partial
    uint32_t seed = 1;
};

inline std::vector<float> pluck(const Pluck& p, double rate, double seconds) {
    std::mt19937 random(p.seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi), spread(0.6, 1.0);
    std::normal_distribution<double> noise(0.0, p.noise_rms);
    struct Partial {
        double omega, amplitude, decay, phase;
    };
    std::vector<Partial> partials;
    for (int k = 1; k <= 30; ++k) {
        const double f = k * p.fundamental * std::sqrt((1.0 + p.inharmonicity * k * k) / (1.0 + p.inharmonicity));
        if (f > std::min(0.45 * rate, 6000.0)) break;
        partials.push_back({2.0 * std::numbers::pi * f / rate, p.level * spread(random) / k,
                            p.decay / (1.0 + 0.4 * (k - 1)), phase(random)});
    }
    // Each partial is a decaying rotating phasor: one complex multiply per sample.
    std::vector<std::complex<double>> state, step;
    for (const auto& q : partials) {
        state.push_back(std::polar(q.amplitude, q.phase));
        step.push_back(std::polar(std::exp(-1.0 / (q.decay * rate)), q.omega));
    }
    std::vector<float> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double attack = std::min(1.0, double(i) / rate / 0.003);
        double x = 0.0;
        for (size_t k = 0; k < state.size(); ++k) {
            x += state[k].imag();
            state[k] *= step[k];
        }
        out[i] = float(attack * x + noise(random));
    }
    return out;
}

inline std::vector<float> tone(double frequency, double rate, double seconds, double level = 0.3) {
    std::vector<float> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(level * (std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate) +
                                0.5 * std::sin(4.0 * std::numbers::pi * frequency * double(i) / rate + 1.0)));
    return out;
}

inline std::vector<float> white_noise(double rms, double rate, double seconds, uint32_t seed = 5) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, rms);
    std::vector<float> out(size_t(seconds * rate));
    for (auto& x : out) x = float(noise(random));
    return out;
}

inline double note_frequency(int note, double reference = 440.0) { return reference * std::exp2((note - 69) / 12.0); }

}  // namespace tuner_test

/*
 * Computes mono test signals sample by sample from fixed formulas, with no randomness and no input
 * files. Both plucked signals go through string_of, which takes onsets and pitch offsets as a
 * table, while the plain tone is computed on its own.
 */
#include "verification/signals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace verification {

namespace {

constexpr double LOW_E = 82.4068892282175;
constexpr int PARTIALS = 12;

struct Pluck {
    double onset;   // seconds
    double cents;   // offset from the open string once settled
};

// The string: twelve partials with a pick-position comb and per-partial decay. The phases
// run on across plucks, as a string that is struck again keeps vibrating.
std::vector<float> string_of(size_t length, std::span<const Pluck> plucks, bool drifts) {
    std::vector<float> out(length, 0.0f);
    std::array<double, PARTIALS> phase{};
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / SIGNAL_RATE;
        const Pluck* current = nullptr;
        // The last pluck whose onset has passed wins, so the table must be in onset order. At 3 s
        // settling_pluck uses its 2.6 s entry; before 0.2 s there is none and the sample stays 0.
        for (const Pluck& p : plucks)
            if (p.onset <= t) current = &p;
        if (current == nullptr) continue;
        const double age = t - current->onset;
        double cents = 12.0 * std::exp(-age / 0.12) + current->cents;
        if (drifts) cents += 15.4 * std::clamp((t - 1.3) / 1.1, 0.0, 1.0);
        const double f = LOW_E * std::pow(2.0, cents / 1200.0);
        double sum = 0.0;
        for (int h = 1; h <= PARTIALS; ++h) {
            sum += std::sin(phase[h - 1]) * std::fabs(std::sin(0.13 * std::numbers::pi * h)) / h *
                   std::exp(-(0.2 * h + 0.4) * age);
            // The phase is accumulated because f changes from sample to sample; frequency times
            // elapsed time would give a wrong phase once the pitch glides.
            phase[h - 1] += 2.0 * std::numbers::pi * h * f / SIGNAL_RATE;
        }
        out[n] = static_cast<float>(0.3 * sum);
    }
    return out;
}

}  // namespace

std::vector<float> decaying_tone(float decay, float amplitude) {
    std::vector<float> out(192000);
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (size_t i = 0; i < out.size(); ++i) {
        // Only the envelope restarts, while the sine runs on with i. 19200 samples are exactly 400
        // periods of 48, so each restart falls where the sine crosses zero.
        const float restart = static_cast<float>(i % 19200) / 48000.0f;
        out[i] = std::exp(-restart * decay) * std::sin(two_pi * static_cast<float>(i) / 48.0f) * amplitude;
    }
    return out;
}

std::vector<float> settling_pluck() {
    constexpr Pluck plucks[] = {{0.2, -12.0}, {2.6, -7.0}};
    return string_of(165600, plucks, false);
}

std::vector<float> in_tune_pluck() {
    constexpr Pluck plucks[] = {{0.2, -15.0}};
    return string_of(187200, plucks, true);
}

}  // namespace verification

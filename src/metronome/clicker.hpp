// Metronome click synthesis, owned by the engine and run on the audio thread after the last
// processing piece of a host block. Ticks fall on a grid of round(k x period) samples from
// an origin, so long runs never drift; tempo, beats and subdivision changes take effect at
// the next block and continue one new period after the last tick. Each click is a short
// noise burst ringing three decaying resonators (f, 2.76 f, 5.4 f), high-passed at 400 Hz
// and shelved -6 dB above 7 kHz; the bar's first tick is an accent at 1667 Hz, other beats
// 1250 Hz, subdivision ticks 1250 Hz at half gain. Up to four clicks sound at once.
//
// reset() runs off the audio thread (engine reset); render() is allocation-free and
// lock-free, touching the shared Metronome only through its atomics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "metronome.hpp"

namespace metronome {

// Transposed direct form II: y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
struct Section {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float step(float x) {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Two-pole resonator: y = b e + a1 y1 + a2 y2.
struct Resonator {
    float a1 = 0.0f, a2 = 0.0f, b = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

struct Voice {
    uint32_t active = 0;
    float gain = 0.0f;
    uint32_t age = 0, length = 0, release = 0, noise_length = 0;
    uint32_t noise = 0;
    std::array<Resonator, 3> resonators{};
    Section highpass{}, shelf{};
};

// What one tick plays: gain factor and fundamental frequency.
struct Tick {
    float factor;
    double frequency;
};

class Clicker {
public:
    static constexpr size_t VOICES = 4;

    explicit Clicker(double rate = 48000.0) { reset(rate); }

    // Engine reset: new rate, all voices silent, grid forgotten, so a running metronome
    // starts a new bar at the next block.
    void reset(double rate);

    // Adds the clicks of frames [offset, offset + frames) to every channel and publishes the
    // beat indicator. Nothing at all happens without frames or channels.
    void render(Metronome& m, std::span<float* const> channels, size_t offset, size_t frames);

    double rate() const { return rate_; }
    const std::array<Voice, VOICES>& voices() const { return voices_; }

private:
    void start_voice(const Tick& tick, float level);
    float voice_sample(Voice& v);
    bool any_active() const;

    std::array<Voice, VOICES> voices_{};
    double rate_ = 48000.0;
    uint64_t counter_ = 0;
    uint64_t origin_ = 0, tick_count_ = 0;
    double period_ = 0.0;
    uint64_t last_tick_ = 0, next_tick_ = 0, last_beat_ = 0;
    uint32_t generation_seen_ = 0, tick_index_ = 0;
    bool running_seen_ = false;

    // Per-rate voice constants (they depend on the rate only, so reset computes them).
    uint32_t length_ = 0, release_ = 0, noise_length_ = 1;
    std::array<double, 3> decay_{};
    Section highpass_{}, shelf_{};
};

}  // namespace metronome

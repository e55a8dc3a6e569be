// Noise gate. It listens to the clean input (after the input gain, before the pedals) and
// writes one gain per sample into an array it owns; the engine multiplies the amplifier's
// output by that array, so hiss from the pedals and the amplifier is muted too while the
// decision depends only on what the guitar plays.
//
// Opening is instantaneous (one sample at or above the threshold); closing waits until the
// largest magnitude of the last 30 ms lies 9 dB below the threshold. Inside that 9 dB band the
// gain follows the lowest 30 ms peak down to at most -18 dB, never faster than 40 dB/s while
// open; once closed it falls with the Gate Time law to -60 dB and then to exact silence. A
// threshold below 1e-6 means the gate is off: process() does nothing and the engine must not
// apply the gains.
//
// Threads: construction and prepare() allocate and run where the engine is built or reset;
// configure(), process() and reset() allocate nothing and are safe on the audio thread.
// Buffers are reserved for MAX_SAMPLE_RATE at construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/zeroed.hpp"

namespace dsp::gate {

// Sliding maximum of the last W values: a monotonic queue kept in a ring of W entries. The
// live entries, oldest first, have increasing sample numbers and strictly decreasing values,
// so the oldest one is the maximum of the window.
class WindowPeak {
public:
    explicit WindowPeak(size_t length, size_t reserve = 0);

    // Empties the window and sets its length; allocates only beyond the reserved size.
    void resize(size_t length);
    // Forgets the live entries; the clock keeps counting.
    void empty() { head_ = count_ = 0; }
    // The ring in use, zeroed memory (dsp/zeroed.hpp).
    void visit_buffers(BufferVisitor& visit) { visit(entries_.data(), length_); }
    // Adds one value and returns the maximum of the last W values, the new one included.
    float push(float value);

    size_t length() const { return length_; }
    size_t count() const { return count_; }
    uint64_t clock() const { return clock_; }

private:
    struct Entry {
        uint64_t sample;
        float value;
    };
    // Only live entries are read, and each is written first: zeroed memory
    // (dsp/zeroed.hpp) that costs no page before the window reaches it.
    std::vector<Entry, Zeroed<Entry>> entries_;
    size_t length_ = 1;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t clock_ = 0;
};

// Gate Level and Gate Time as plain parameter values (0..10).
struct Settings {
    float level = 0.0f;
    float time = 0.0f;
    bool operator==(const Settings&) const = default;
};

class Gate {
public:
    // The engine builds its gate with Gate(48000, 1) and prepares it on reset.
    Gate(float sample_rate, size_t max_block);

    // New rate or maximum block size: resizes the window and the gain array, recomputes the
    // coefficients from the stored settings, then resets.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients only; the detector state is kept, except that switching the gate on
    // resets it.
    void configure(const Settings& settings);
    // State to rest: the window starts full at the threshold (so the gate stays open for one
    // window length), the gate open at unity gain, every gain 1.
    void reset();
    // The detector window, zeroed memory (dsp/zeroed.hpp); not for the audio thread.
    void visit_buffers(BufferVisitor& visit) { window_.visit_buffers(visit); }
    // Writes gains()[i] for the first min(input length, gains length) samples; nothing when off.
    void process(std::span<const float> input);

    std::span<const float> gains() const { return gains_; }
    float threshold() const { return threshold_; }
    float close_threshold() const { return close_threshold_; }
    bool is_on() const { return threshold_ >= OFF_BELOW; }
    bool is_open() const { return open_; }
    const Settings& settings() const { return settings_; }
    float current() const { return current_; }
    float attack_step() const { return attack_step_; }
    float release(size_t open) const { return release_[open ? 1 : 0]; }
    const WindowPeak& window() const { return window_; }

    static constexpr float OFF_BELOW = 1e-6f;

private:
    void set_coefficients(const Settings& settings);

    WindowPeak window_;
    std::vector<float> gains_;
    Settings settings_;
    float sample_rate_;
    float threshold_ = 0.0f;
    float close_threshold_ = 0.0f;
    float attack_step_ = 0.0f;
    float release_[2] = {0.0f, 0.0f};
    float lowest_peak_ = 0.0f;
    float target_ = 1.0f;
    float current_ = 1.0f;
    bool open_ = true;
};

}  // namespace dsp::gate

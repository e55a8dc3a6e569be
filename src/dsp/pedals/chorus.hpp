// Chorus: the input, pre-emphasised by a +10 dB high shelf at 2.3 kHz, is written into a delay
// line read back at a delay that sweeps linearly (a triangle) between 0 and `depth` samples
// once per modulation period; the delayed copy is band-limited (15 Hz .. 6.5 kHz), blended
// 0.45 / 0.55 with the emphasised input and de-emphasised by a -12 dB shelf.
//
// The delay line is the slot's only heap buffer. It is reserved for MAX_SAMPLE_RATE when the
// chorus is built and its length is set by prepare(), which allocates only for rates above
// that. It starts as untouched zeroed memory (dsp/zeroed.hpp), and reset() clears it only
// after step() wrote to it: the eight slots of an engine each hold a chorus, most never run.
// Knobs: Rate, Depth, Mix, Out. configure() keeps the phase, the line and every filter
// state, so a moving knob never clicks.
#pragma once

#include <algorithm>
#include <vector>

#include "dsp/filters.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/pedals/shelf.hpp"
#include "dsp/zeroed.hpp"

namespace dsp::pedals {

class Chorus {
public:
    using Settings = PedalKnobs;

    explicit Chorus(float sample_rate);

    // n = max(4, round(1024 x rate / 48000)) samples for a rate.
    static size_t line_length(float rate);
    // The rate configure() designs for: the line takes its length for the rate and the stored
    // knobs are designed again at it. Allocates only for rates above MAX_SAMPLE_RATE.
    void prepare(float sample_rate, size_t max_block);
    // Coefficients from the knobs at the prepared rate.
    void configure(const Settings& knobs);
    // Line contents, write position, phase and every filter state to zero.
    void reset();
    // The line, zeroed memory (dsp/zeroed.hpp); not for the audio thread.
    void visit_buffers(BufferVisitor& visit) { visit(line_.data(), line_.size()); }

    float step(float x) {
        const size_t n = length_;
        const float pre = pre_emphasis_.step(x);
        line_[write_] = pre;
        written_ = true;

        const float tri = std::min(phase_, 1.0f - phase_);
        phase_ = phase_ + frequency_ / sample_rate_;
        if (phase_ >= 1.0f) phase_ -= 1.0f;

        // Written so that an undefined product reads the newest sample instead of leaving the line.
        float delay = 2.0f * tri * depth_;
        if (!(delay > 0.0f)) delay = 0.0f;
        delay = std::min(delay, float(n - 2));
        const size_t i = size_t(delay);
        const float fr = delay - float(i);
        const float v = (1.0f - fr) * line_[(n + write_ - i) % n] + fr * line_[(n + write_ - i - 1) % n];
        write_ = write_ + 1 == n ? 0 : write_ + 1;

        const float s = 0.45f * lowpass_.step(highpass_.step(v)) + 0.55f * pre;
        const float wet = de_emphasis_.step(s);
        return mix_out(x, wet, mix_, level_);
    }

    size_t length() const { return length_; }
    size_t write_position() const { return write_; }
    float phase() const { return phase_; }
    float frequency() const { return frequency_; }
    float depth() const { return depth_; }
    float mix() const { return mix_; }
    float level() const { return level_; }
    float line_at(size_t i) const { return line_[i]; }

private:
    // Sets the active delay-line length; new samples are zero. Not for the audio thread.
    void set_length(size_t n);

    Settings settings_{};
    std::vector<float, Zeroed<float>> line_;
    size_t length_ = 4;
    size_t write_ = 0;
    bool written_ = false;  // the line holds values other than zero
    Shelf pre_emphasis_;
    Shelf de_emphasis_;
    float sample_rate_;
    float frequency_ = 0.1f;
    float depth_ = 0.0f;
    float mix_ = 0.0f;
    float level_ = 1.0f;
    float phase_ = 0.0f;
    filters::FirstOrder highpass_;  // 15 Hz, delayed path
    filters::FirstOrder lowpass_;   // 6,500 Hz, delayed path
};

}  // namespace dsp::pedals

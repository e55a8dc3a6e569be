#include "dsp/pedals/chorus.hpp"

#include "dsp/sizing.hpp"

namespace dsp::pedals {

namespace {
constexpr float PRE_EMPHASIS = 2.162278f;     // sqrt(10) - 1: +10 dB
constexpr float DE_EMPHASIS = -0.7488114f;    // 10^(-12/20) - 1: -12 dB
constexpr float LONGEST_SWEEP = 0.0213333331f;  // 1,024 samples at 48 kHz
}  // namespace

size_t Chorus::line_length(float rate) {
    return std::max<size_t>(4, round_to_count(1024.0f * rate / 48000.0f));
}

// The line is kept at its full size for the highest rate (not just reserved capacity), so a
// copied slot keeps that room too; length_ is the part in use.
Chorus::Chorus(float sample_rate)
    : line_(std::max(line_length(sample_rate), line_length(MAX_SAMPLE_RATE))), sample_rate_(sample_rate) {
    set_length(line_length(sample_rate));
}

void Chorus::set_length(size_t n) {
    n = std::max<size_t>(4, n);
    if (n > line_.size()) line_.resize(n);  // zeros
    length_ = n;
    if (write_ >= length_) write_ = 0;
}

void Chorus::prepare(float sample_rate, size_t /*max_block*/) {
    set_length(line_length(sample_rate));
    sample_rate_ = sample_rate;
    configure(settings_);
}

void Chorus::configure(const Settings& knobs) {
    settings_ = knobs;
    const float rate = sample_rate_;
    const float r0 = std::max(knobs[0] / 10.0f, 0.0f);
    frequency_ = r0 > 1.0f ? 4.5f : 4.4f * r0 + 0.1f;
    depth_ = std::min(0.0065f / (frequency_ + 0.000001f), LONGEST_SWEEP) * rate * unit_knob(knobs[1]);
    mix_ = unit_knob(knobs[2]);
    level_ = effect_level(knobs[3]);

    // The emphasis shelves keep their state like every other filter here: restarting them
    // from zero on each knob change would click at every block while a knob moves.
    pre_emphasis_.section.set_highpass(2300.0f, rate);
    pre_emphasis_.gain = PRE_EMPHASIS;
    de_emphasis_.section.set_highpass(2300.0f, rate);
    de_emphasis_.gain = DE_EMPHASIS;
    highpass_.set_highpass(15.0f, rate);
    lowpass_.set_lowpass(6500.0f, rate);
}

void Chorus::reset() {
    if (written_) std::fill(line_.begin(), line_.end(), 0.0f);
    written_ = false;
    write_ = 0;
    phase_ = 0.0f;
    pre_emphasis_.reset();
    de_emphasis_.reset();
    highpass_.reset();
    lowpass_.reset();
}

}  // namespace dsp::pedals

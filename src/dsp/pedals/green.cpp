#include "dsp/pedals/green.hpp"

namespace dsp::pedals {

void GreenOd::prepare(float sample_rate, size_t /*max_block*/) {
    rate = sample_rate;
    configure(settings);
}

void GreenOd::configure(const Settings& knobs) {
    settings = knobs;
    const float d = unit_knob(knobs[0]);
    const float g = 5.0f + 50.0f * d;
    clip_gain = 2.0f * g + 1.0f;
    // 62.5 kHz at Drive 0 (then limited by the filter's own clamp) down to 5.68 kHz at 10.
    clip_lowpass.set_lowpass(1.0f / (3.2e-6f * g), rate);
    tone = unit_knob(knobs[1]);
    mix = unit_knob(knobs[2]);
    level = drive_level(knobs[3]);
    input_highpass.set_highpass(720.0f, rate);
    lowpass_b.set_lowpass(720.0f, rate);
    lowpass_c.set_lowpass(720.0f, rate);
    tone_highpass.set_highpass(720.0f, rate);
    tone_lowpass.set_lowpass(3200.0f, rate);
}

void GreenOd::reset() {
    input_highpass.reset();
    clip_lowpass.reset();
    lowpass_b.reset();
    lowpass_c.reset();
    tone_highpass.reset();
    tone_lowpass.reset();
}

}  // namespace dsp::pedals

#include "dsp/pedals/rodent.hpp"

#include <cmath>

namespace dsp::pedals {

void RodentFuzz::prepare(float sample_rate, size_t /*max_block*/) {
    rate = sample_rate;
    configure(settings);
}

void RodentFuzz::configure(const Settings& knobs) {
    settings = knobs;
    const float gain_db = 27.0f + 40.0f * unit_knob(knobs[0]);
    drive_gain = std::pow(10.0f, gain_db / 20.0f);
    // 500 x 10^((67 - D) / 20): 50 kHz at Drive 0 down to 500 Hz at 10.
    lowpass_a.set_lowpass(std::pow(10.0f, (67.0f - gain_db) / 20.0f + 2.69897008f), rate);
    const float t = unit_knob(knobs[1]);
    lowpass_b.set_lowpass(1.0f / (0.0021f * std::max(1.0f - t, 0.0f) + 0.000031f), rate);
    mix = unit_knob(knobs[2]);
    level = 1.0756098f * std::pow(10.0f, (unit_knob(knobs[3]) - 1.0f) * 35.0f / 20.0f);
    slew_step = 300000.0f / rate;
    highpass_60.set_highpass(60.0f, rate);
    highpass_1540.set_highpass(1540.0f, rate);
}

void RodentFuzz::reset() {
    lowpass_a.reset();
    lowpass_b.reset();
    highpass_60.reset();
    highpass_1540.reset();
    slew = 0.0f;
}

}  // namespace dsp::pedals

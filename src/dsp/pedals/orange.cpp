#include "dsp/pedals/orange.hpp"

namespace dsp::pedals {

void OrangeDist::prepare(float sample_rate, size_t /*max_block*/) {
    rate = sample_rate;
    configure(settings);
}

void OrangeDist::configure(const Settings& knobs) {
    settings = knobs;
    rail_frequency = -1.0f;  // the rate may have changed
    const float d = unit_knob(knobs[0]);
    drive_gain = std::pow(10.0f, 27.0f * d / 20.0f);
    drive_highpass.set_highpass(std::max(0.001f, 338.0f / ((1.0f - d) * 100.0f + 4.7f)), rate);
    const float tau = 2.0f * unit_knob(knobs[1]) - 1.0f;
    const float tb = std::max(tau, 0.0f);
    const float tc = std::max(-tau, 0.0f);
    w0 = 0.01f - 0.005f * tc;
    w1 = 0.24f - 0.15f * tb + 0.13f * tc;
    w2 = 0.24f + 0.08f * tb - 0.24f * tc;
    mix = unit_knob(knobs[2]);
    level = drive_level(knobs[3]);
    decay = 1.0f - 1000.0f / rate;
    input_highpass.set_highpass(33.0f, rate);
    second_highpass.set_highpass(330.0f, rate);
    coupling_highpass.set_highpass(23.0f, rate);
    tone_highpass.set_highpass(1063.0f, rate);
    tone_lowpass.set_lowpass(234.0f, rate);
}

void OrangeDist::reset() {
    input_highpass.reset();
    second_highpass.reset();
    coupling_highpass.reset();
    drive_highpass.reset();
    rail_lowpass.reset();
    tone_lowpass.reset();
    tone_highpass.reset();
    envelope = 0.0f;
}

}  // namespace dsp::pedals

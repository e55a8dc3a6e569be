#include "dsp/pedals/boost.hpp"

#include <algorithm>
#include <cmath>

namespace dsp::pedals {

namespace {
constexpr float LN_100 = 4.60517025f, LN_6400 = 8.76405334f;
}

void Boost::prepare(float sample_rate, size_t /*max_block*/) {
    rate = sample_rate;
    configure(settings);
}

void Boost::configure(const Settings& knobs) {
    settings = knobs;
    const float b0k = std::max(knobs[0] / 10.0f, 0.0f);
    const float gain_db = b0k > 1.0f ? 20.0f : 20.0f * (2.0f * b0k - 1.0f);
    const float a = std::pow(10.0f, gain_db / 20.0f);

    // 100 Hz at Frequency 0, 800 Hz at 5, 6,400 Hz at 10.
    const float c = unit_knob(knobs[1]);
    const float f = std::exp((1.0f - c) * LN_100 + c * LN_6400);
    lo = std::clamp((200.0f - f) / 100.0f, 0.0f, 1.0f);
    hi = std::clamp((f - 3200.0f) / 3200.0f, 0.0f, 1.0f);
    mid = 1.0f - lo - hi;

    // All three filters keep their state: restarting a shelf from zero on each knob change
    // would click at every block while a knob moves.
    peak.set_peak(gain_db, f, f, rate);
    low_shelf.section.set_lowpass(200.0f, rate);
    low_shelf.gain = a - 1.0f;
    high_shelf.section.set_highpass(3200.0f, rate);
    high_shelf.gain = a - 1.0f;

    mix = unit_knob(knobs[2]);
    level = effect_level(knobs[3]);
}

void Boost::reset() {
    peak.reset();
    low_shelf.reset();
    high_shelf.reset();
}

}  // namespace dsp::pedals

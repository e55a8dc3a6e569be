#include "dsp/pedals/rodent.hpp"

#include <cmath>

#include "dsp/wider_vectors.hpp"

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

// Block processing. Stepped, every sample waits on the whole chain, the slew limiter's
// branch goes whichever way the signal does and the soft clipper's too. Here the chain is cut
// into two recursive parts (the drive filters with the slew limiter, the tone low-pass) and
// the pure parts after each (the soft clipper, the blend). The samples go in sub-blocks,
// the tone part one sub-block behind the drive part so both recursions share one loop; the
// pure parts run over a whole sub-block in vector registers (this file is built without
// trapping math, so the selects become blends). Every operation keeps its operands and
// order, so the output is bit-identical to step().
namespace {

constexpr size_t SUB = 32;

struct Rows {
    float kc[SUB];  // the slew limiter's output, then soft clipped with the dry input added
    float lp[SUB];  // tone low-pass
};

inline void clip_rows(Rows& r, const float* __restrict x) {
    for (size_t i = 0; i < SUB; ++i) r.kc[i] = RodentFuzz::clip(r.kc[i], x[i]);
}

inline void blend(const Rows& r, float* __restrict io, float mix, float level) {
    for (size_t i = 0; i < SUB; ++i) io[i] = mix_out(io[i], r.lp[i], mix, level);
}

// The whole sub-block loop is built for each vector width, so the pure parts inline into it
// (see wider_vectors.hpp).
QUORVA_WIDER_VECTORS void sub_blocks(RodentFuzz& m, float* samples, size_t subs) {
    Rows rows[2];
    VoicedLowpass a = m.lowpass_a, b = m.lowpass_b;
    filters::FirstOrder h60 = m.highpass_60, h1540 = m.highpass_1540;
    float s = m.slew;
    const float dg = m.drive_gain, st = m.slew_step;
    for (size_t t = 0; t < subs + 1; ++t) {
        const bool p0 = t < subs, p1 = t >= 1;
        Rows& r0 = rows[t % 2];
        Rows& r1 = rows[(t + 1) % 2];
        const float* x0 = samples + t * SUB;
        for (size_t i = 0; i < SUB; ++i) {
            if (p0) {
                s = RodentFuzz::slewed(s, h1540.step(h60.step(a.step(dg * x0[i]))), st);
                r0.kc[i] = s;
            }
            if (p1) r1.lp[i] = b.step(r1.kc[i]);
        }
        if (p0) clip_rows(r0, x0);
        if (p1) blend(r1, samples + (t - 1) * SUB, m.mix, m.level);
    }
    m.lowpass_a = a;
    m.lowpass_b = b;
    m.highpass_60 = h60;
    m.highpass_1540 = h1540;
    m.slew = s;
}

}  // namespace

void RodentFuzz::process(float* samples, size_t n) {
    const size_t subs = n / SUB;
    if (subs > 0) sub_blocks(*this, samples, subs);
    for (size_t i = subs * SUB; i < n; ++i) samples[i] = step(samples[i]);
}

}  // namespace dsp::pedals

#include "dsp/pedals/green.hpp"

#include "dsp/wider_vectors.hpp"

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

// Block processing. Stepped, every sample waits on the whole chain and the soft clipper's
// branch goes whichever way the signal does. Here the chain is cut into two recursive parts
// (the input high-pass with the clip low-pass, the low-passes after the clipper with the
// tone filters) and the pure parts after each (the clipper, the blend). The samples go in
// sub-blocks, the second part one sub-block behind the first so both recursions share one
// loop; the pure parts run over a whole sub-block in vector registers (this file is built
// without trapping math, so the selects become blends). Every operation keeps its operands
// and order, so the output is bit-identical to step().
namespace {

constexpr size_t SUB = 32;

struct Rows {
    float c[SUB];             // clip low-pass output, then the clipped copy added to the input
    float w1[SUB], w2[SUB];   // the two low-passes after the clipper
    float tone[SUB];          // tone low-pass of the tone high-pass
};

inline void clip(const GreenOd& m, Rows& r, const float* __restrict x) {
    for (size_t i = 0; i < SUB; ++i) r.c[i] = m.clipped(x[i], r.c[i]);
}

inline void blend(const GreenOd& m, const Rows& r, float* __restrict io) {
    for (size_t i = 0; i < SUB; ++i) io[i] = mix_out(io[i], m.wet(r.w1[i], r.tone[i], r.w2[i]), m.mix, m.level);
}

// The whole sub-block loop is built for each vector width, so the pure parts inline into it
// (see wider_vectors.hpp).
QUORVA_WIDER_VECTORS void sub_blocks(GreenOd& m, float* samples, size_t subs) {
    Rows rows[2];
    filters::FirstOrder in = m.input_highpass, th = m.tone_highpass;
    VoicedLowpass a = m.clip_lowpass, b = m.lowpass_b, c = m.lowpass_c, tl = m.tone_lowpass;
    for (size_t t = 0; t < subs + 1; ++t) {
        const bool p0 = t < subs, p1 = t >= 1;
        Rows& r0 = rows[t % 2];
        Rows& r1 = rows[(t + 1) % 2];
        const float* x0 = samples + t * SUB;
        for (size_t i = 0; i < SUB; ++i) {
            if (p0) r0.c[i] = a.step(in.step(x0[i]));
            if (p1) {
                const float w1 = b.step(r1.c[i]);
                r1.w1[i] = w1;
                r1.w2[i] = c.step(w1);
                r1.tone[i] = tl.step(th.step(w1));
            }
        }
        if (p0) clip(m, r0, x0);
        if (p1) blend(m, r1, samples + (t - 1) * SUB);
    }
    m.input_highpass = in;
    m.tone_highpass = th;
    m.clip_lowpass = a;
    m.lowpass_b = b;
    m.lowpass_c = c;
    m.tone_lowpass = tl;
}

}  // namespace

void GreenOd::process(float* samples, size_t n) {
    const size_t subs = n / SUB;
    if (subs > 0) sub_blocks(*this, samples, subs);
    for (size_t i = subs * SUB; i < n; ++i) samples[i] = step(samples[i]);
}

}  // namespace dsp::pedals

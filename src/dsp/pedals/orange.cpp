#include "dsp/pedals/orange.hpp"

#include "dsp/wider_vectors.hpp"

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

// Block processing. Stepped, a sample is one long chain of some forty operations, most of them
// not recursive, and the processor spends its time on their sheer number. The chain is cut
// into four recursive parts (the input high-passes with the envelope, the coupling and drive
// high-passes, the rail low-pass, the tone filters) and the pure parts between them (the bend,
// the rails and the rail frequency, the soft clipper, the blend). The samples go in sub-blocks
// skewed by part: while part j works on sub-block t - j, part j - 1 already works on
// sub-block t - j + 1, so the four recursions share one loop and their chains overlap; the pure
// parts run over a whole sub-block in vector registers (this file is built without trapping
// math, so the selects become blends). So do the feed-forward halves of the sections whose
// input is ready before their recursion runs, which leaves the shared loop two operations per
// such section. Every operation keeps its operands and order, so the output is bit-identical
// to step().
namespace {

constexpr size_t SUB = 32;
constexpr size_t PARTS = 4;

// Scratch of one sub-block between the parts.
struct Rows {
    float v[SUB], e[SUB];        // input part: +35 dB signal and envelope
    float c[SUB];                // bend
    float g[SUB];                // drive part, clamped to the rails
    float rail[SUB];             // rail low-pass frequency
    float b0[SUB], b1[SUB], a1[SUB];  // its design per sample
    float h[SUB];                // rail low-pass output
    float kc[SUB];               // soft clipped
    float tl[SUB], th[SUB];      // tone filters
    // The feed-forward halves b0 x + b1 x1 of the sections whose input is known before their
    // recursion runs: input high-pass, coupling high-pass, rail low-pass, tone filters.
    float in[SUB], coupling[SUB], rail_ff[SUB], tl_ff[SUB], th_ff[SUB];
};

// A first-order section's feed-forward half over a sub-block, x1 the previous input (`last`
// before the first); its recursion is then y = ff - a1 y1, the same operations in the same
// order as FirstOrder::step.
inline void feed(float b0, float b1, float last, const float* __restrict x, float* __restrict ff) {
    ff[0] = b0 * x[0] + b1 * last;
    for (size_t i = 1; i < SUB; ++i) ff[i] = b0 * x[i] + b1 * x[i - 1];
}

// The same with coefficients per sample (the rail low-pass).
inline void feed_varying(const float* __restrict b0, const float* __restrict b1, float last,
                                       const float* __restrict x, float* __restrict ff) {
    ff[0] = b0[0] * x[0] + b1[0] * last;
    for (size_t i = 1; i < SUB; ++i) ff[i] = b0[i] * x[i] + b1[i] * x[i - 1];
}

inline void bend_rows(Rows& r) {
    for (size_t i = 0; i < SUB; ++i) r.c[i] = OrangeDist::bend(r.e[i], r.v[i]);
}

inline void rails(const OrangeDist& m, Rows& r) {
    for (size_t i = 0; i < SUB; ++i) r.rail[i] = m.rail_for(r.g[i]);
}

inline void clip_rows(Rows& r) {
    for (size_t i = 0; i < SUB; ++i) r.kc[i] = OrangeDist::clip(r.h[i]);
}

inline void blend(const OrangeDist& m, const Rows& r, float* __restrict io) {
    for (size_t i = 0; i < SUB; ++i) io[i] = mix_out(io[i], m.toned(r.kc[i], r.tl[i], r.th[i]), m.mix, m.level);
}

// The whole sub-block loop is built for each vector width, so the pure parts inline into it
// (see wider_vectors.hpp).
QUORVA_WIDER_VECTORS void sub_blocks(OrangeDist& m, float* samples, size_t subs) {
    // Part j's rows for sub-block t live in rows[t % PARTS], so no part overwrites rows
    // another still reads.
    Rows rows[PARTS];
    filters::FirstOrder in = m.input_highpass, second = m.second_highpass, coupling = m.coupling_highpass,
                        drive = m.drive_highpass, lo = m.tone_lowpass, hi = m.tone_highpass;
    float env = m.envelope;
    float rx1 = m.rail_lowpass.x1, ry1 = m.rail_lowpass.y1;
    const float dg = m.drive_gain, dec = m.decay;
    for (size_t t = 0; t < subs + PARTS - 1; ++t) {
        const bool p0 = t < subs, p1 = t >= 1 && t - 1 < subs, p2 = t >= 2 && t - 2 < subs,
                   p3 = t >= 3 && t - 3 < subs;
        Rows& r0 = rows[t % PARTS];
        Rows& r1 = rows[(t + PARTS - 1) % PARTS];
        Rows& r2 = rows[(t + PARTS - 2) % PARTS];
        Rows& r3 = rows[(t + PARTS - 3) % PARTS];
        const float* x0 = samples + t * SUB;
        if (p0) {
            feed(in.b0, in.b1, in.x1, x0, r0.in);
            in.x1 = x0[SUB - 1];
        }
        // The recursive parts; each one's branch goes the same way the whole sub-block.
        for (size_t i = 0; i < SUB; ++i) {
            if (p0) {
                const float a = r0.in[i] - in.a1 * in.y1;
                in.y1 = a;
                const float b = second.step(a);
                const float v = 56.2341309f * b;
                const float e = std::max(env, std::max(v - 4.0f, 0.0f) / dec) * dec;
                env = e;
                r0.v[i] = v;
                r0.e[i] = e;
            }
            if (p1) {
                const float d1 = r1.coupling[i] - coupling.a1 * coupling.y1;
                coupling.y1 = d1;
                const float f = d1 + drive.step(dg * d1);
                r1.g[i] = std::clamp(f, -4.5f, 4.5f);
            }
            if (p2) {
                const float y = r2.rail_ff[i] - r2.a1[i] * ry1;
                ry1 = y;
                r2.h[i] = y;
            }
            if (p3) {
                const float tl = r3.tl_ff[i] - lo.a1 * lo.y1;
                const float th = r3.th_ff[i] - hi.a1 * hi.y1;
                lo.y1 = tl;
                hi.y1 = th;
                r3.tl[i] = tl;
                r3.th[i] = th;
            }
        }
        // The pure parts on what the recursions just produced.
        if (p0) {
            bend_rows(r0);
            feed(coupling.b0, coupling.b1, coupling.x1, r0.c, r0.coupling);
            coupling.x1 = r0.c[SUB - 1];
        }
        if (p1) {
            rails(m, r1);
            // The design depends on nothing but the frequency: redesign only when it moves.
            for (size_t i = 0; i < SUB; ++i) {
                const float rail = r1.rail[i];
                if (!(rail == m.rail_frequency)) {
                    m.rail_frequency = rail;
                    m.rail_lowpass.set_lowpass(rail, m.rate);
                }
                r1.b0[i] = m.rail_lowpass.b0;
                r1.b1[i] = m.rail_lowpass.b1;
                r1.a1[i] = m.rail_lowpass.a1;
            }
            feed_varying(r1.b0, r1.b1, rx1, r1.g, r1.rail_ff);
            rx1 = r1.g[SUB - 1];
        }
        if (p2) {
            clip_rows(r2);
            feed(lo.b0, lo.b1, lo.x1, r2.kc, r2.tl_ff);
            feed(hi.b0, hi.b1, hi.x1, r2.kc, r2.th_ff);
            lo.x1 = hi.x1 = r2.kc[SUB - 1];
        }
        if (p3) blend(m, r3, samples + (t - 3) * SUB);
    }
    m.input_highpass = in;
    m.second_highpass = second;
    m.coupling_highpass = coupling;
    m.drive_highpass = drive;
    m.tone_lowpass = lo;
    m.tone_highpass = hi;
    m.envelope = env;
    m.rail_lowpass.x1 = rx1;
    m.rail_lowpass.y1 = ry1;
}

}  // namespace

void OrangeDist::process(float* samples, size_t n) {
    const size_t subs = n / SUB;
    if (subs > 0) sub_blocks(*this, samples, subs);
    for (size_t i = subs * SUB; i < n; ++i) samples[i] = step(samples[i]);
}

}  // namespace dsp::pedals

#include "dsp/mapping.hpp"

#include <cmath>

#include "dsp/circuit.hpp"

namespace dsp::mapping {

namespace {

using circuit::at_least;
using circuit::at_most;

// Knob 0..10 to position -1..1.
float position(float knob) { return knob * 0.2f - 1.0f; }

// The sinh taper of the power knobs: 0..10 onto -1..1 (symmetric about the middle).
float sinh_taper(float knob) {
    return 2.0f * (std::sinh(knob * 0.2f - 1.0f) + 1.1752012f) / 2.3504024f - 1.0f;
}

// Mix of preamp stage k for the Stage knob: stage 0 always on, whole stages up to the knob,
// the fraction of the next one; the knob never counts below 1.1.
float stage_mix(float stage_knob, int k) {
    const float u = at_least(at_most(stage_knob, 5.0f), 1.1f);
    const float v = std::floor(u);
    const float w = std::ceil(u);
    if (v > float(k)) return 1.0f;
    if (w > float(k)) return u - v;
    return 0.0f;
}

}  // namespace

AmpVoicing AmpVoicing::from_knobs(const AmpKnobs& knobs) {
    // The drive taper is skewed so that the knob's middle already sits at D = 0.2136.
    const float d = 2.0f * (std::sinh(knobs.drive * 0.2f - 1.0f - 0.5f) + 2.1292794f) / 2.6503747f - 1.0f;
    const float g = position(knobs.grit);
    const float pt = position(knobs.power_tight);
    const float pdn = at_most(at_least(sinh_taper(knobs.power_drive), -1.0f), 1.0f);
    const float p = (pdn + 1.0f) * 0.5f * 1.5f - 1.0f;
    const float sgn = sinh_taper(knobs.sag);
    const float fn = at_least(position(knobs.filter), -1.0f);
    const float tn = at_least(position(knobs.tight), -1.0f);

    const float c = (at_least(d, -0.5f) + 0.5f) / 1.5f - 1.0f;
    const float bt = tn <= 0.0f ? tn + 1.0f : 1.0f;
    const float ac = bt * (1.0f - c) + c;
    const float fg = 0.75f * 1.3f * (at_most(fn, 1.0f) + 1.0f) * 0.5f;

    const float p1 = ac > 0.0f ? -0.5f * ac : -0.1f * ac;
    const float p2 = ac > 0.0f ? -ac : -0.1f * ac;
    const float p3 = g > 0.0f ? -0.2f * g : -3.0f * g;
    const float p4 = g > 0.0f ? -0.5f * g : -4.0f * g;
    const float p5 = ac < 0.0f ? ac : 0.5f * ac;
    const float p8 = g > 0.0f ? 0.0f : -5.0f * g;
    // 10^(-0.2 G): grit trades the later stages' headroom.
    const float o = std::exp((1.0f - ((g + 1.0f) * 0.5f * 0.4f - 0.2f)) * 0.5f * 4.6051702f - 2.3025851f);
    const bool cold = knobs.stage > 5.0f;

    AmpVoicing v;
    for (int k = 0; k < 5; ++k) {
        auto& r = v.triodes[size_t(k)].p;
        r[0] = fg;
        r[1] = p1;
        r[2] = p2;
        r[3] = p3;
        r[4] = p4;
        r[5] = p5;
        r[6] = k == 0 ? p5 : 0.0f;
        r[7] = k == 0 ? at_least(g, 0.0f) : 0.0f;
        r[8] = p8;
        r[9] = k == 0 ? 1.0f : o;
        r[10] = stage_mix(knobs.stage, k);
        r[11] = (k == 3 && cold) ? 0.98f : 0.0f;
    }

    v.input_gain = at_least(std::exp((d + 1.0f) * 0.5f * 9.903488f - 2.3025851f), 0.5f);
    v.drive = d;
    v.grit = g;
    v.stages = knobs.stage;
    v.tone = {position(knobs.low), position(knobs.mid), position(knobs.high),
              position(knobs.presence), knobs.mode - 1.0f};
    auto& q = v.tetrode.q;
    q[0] = fg;
    q[1] = -pt;
    q[2] = pt > 0.0f ? -pt : -0.1f * pt;
    q[3] = pt > 0.0f ? -0.5f * pt : 0.0f;
    q[4] = sgn < -0.99f ? -1.0f : 1.0f;
    q[5] = (p + 1.0f) * (-0.5f) * 3.5f + 1.5f + sgn;
    q[6] = 0.5f;
    q[7] = 0.0f;
    q[8] = sgn;
    q[9] = p;
    v.power_gain = std::exp((p + 1.0f) * 0.5f * 6.907755f + 3.4011974f);
    v.power = p;
    v.cold = cold;
    return v;
}

}  // namespace dsp::mapping

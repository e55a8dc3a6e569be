#include "dsp/tonestack.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dsp/circuit.hpp"

namespace dsp::tonestack {

filters::Biquad bilinear(const Analog& s, double c) {
    filters::Biquad q;
    if (s.a2 == 0.0 && s.b2 == 0.0) {
        // First order: the second-order formulas would add a cancelling pole and zero at
        // Nyquist, a pole on the unit circle that rounding can push outside.
        const double d = s.a1 * c + s.a0;
        q.b0 = float((s.b1 * c + s.b0) / d);
        q.b1 = float((s.b0 - s.b1 * c) / d);
        q.b2 = 0.0f;
        q.a1 = float((s.a0 - s.a1 * c) / d);
        q.a2 = 0.0f;
        return q;
    }
    const double c2 = c * c;
    const double d = s.a2 * c2 + s.a1 * c + s.a0;
    q.b0 = float((s.b2 * c2 + s.b1 * c + s.b0) / d);
    q.b1 = float((2.0 * s.b0 - 2.0 * s.b2 * c2) / d);
    q.b2 = float((s.b2 * c2 - s.b1 * c + s.b0) / d);
    q.a1 = float((2.0 * s.a0 - 2.0 * s.a2 * c2) / d);
    q.a2 = float((s.a2 * c2 - s.a1 * c + s.a0) / d);
    return q;
}

namespace {

using circuit::at_least;
using circuit::at_most;

// Replaces the coefficients, keeps the state words.
void design(filters::Biquad& q, const Analog& s, double c) {
    const filters::Biquad n = bilinear(s, c);
    q.b0 = n.b0;
    q.b1 = n.b1;
    q.b2 = n.b2;
    q.a1 = n.a1;
    q.a2 = n.a2;
}

}  // namespace

ToneStack::ToneStack(float sample_rate, const ToneParams& params) : rate_(sample_rate) {
    configure(params);
}

void ToneStack::configure(const ToneParams& params) {
    record_ = params;
    const double h = 0.495 * double(params.high) + 0.505;  // treble pot
    const double t = 0.495 * double(params.mid) + 0.505;   // mid pot
    const double m = 0.495 * double(params.low) + 0.505;   // bass pot, linear
    // Logarithmic bass pot of circuits 2 and 3: 0.1 at the middle, 0.9 at the top.
    const double ml = m <= 0.5 ? 0.2 * m : 1.6 * m - 0.7;
    const double big_m = ml * ml - ml;
    const double o_log = ml - 1.0;
    const double m2 = m * m;

    const double o = 1.47e-3 * t + 0.025 * m2;
    const double tp = -0.022 * ml - 4.84e-4 * (t + 1.0);
    const double ep = 2.34256e-7 * (t * t - t) - 1.0648e-5 * t * ml;
    const double f2 = -1.5972e-5 * ml + 3.51384e-7 * (t - 1.0) - 1.0648e-5 * t * ml +
                      2.34256e-7 * (t * t - t);
    const double a2e = 3.63825e6 * big_m + 5.70625e6 * big_m * h - 128700.0 * ml - 214500.0 * h * ml;
    const double a1e = -1.1008e8 * h + 1.20325e9 * o_log * h + 1.5625e9 * big_m * h +
                       2.14075e9 * big_m + 7.2195e8 * o_log - 1.13628e8;
    const double a0e = 6.25e10 * big_m + 3.75e10 * o_log + 6.25e10 * o_log * h - 2.5e9 * h - 4e9;

    const Analog sec_a{0.0, 2.5 * h, 0.0, 0.0, 9.575, 138000.0};
    const Analog sec_b{1.175e-5 * m2 * t, o, 0.0, 1.6215e-4 * m2 + 1.175e-5 * m2 * t,
                       0.020286 + o, 1.0};
    const Analog sec_f{0.0, 0.51183 * h, 0.0, 0.0, 3.4122, 33000.0};
    const Analog sec_c{ep, tp, 0.0, f2, tp - 0.001452, -1.0};
    const Analog sec_d{0.0, 14.0 * h + 1.96, 10000.0, 0.0, 25.368, 158000.0};
    const Analog sec_e{206250.0 * big_m, 9.375e8 * big_m + 8.25e6 * o_log - 3.75e7, 0.0,
                       a2e, a1e, a0e};

    const double c = BILINEAR_FACTOR * double(rate_);
    design(a_, sec_a, c);
    design(b_, sec_b, c);
    design(f_, sec_f, c);
    design(c_, sec_c, c);
    design(d_, sec_d, c);
    design(e_, sec_e, c);

    mid_peak_.set_peak(10.0f * params.mid, 1000.0f, 2000.0f, rate_);
    presence_peak_.set_peak(10.0f * params.presence, 4000.0f, 2000.0f, rate_);

    const float model = params.model;
    w1_ = 1.0f - at_most(at_least(model, 0.0f), 1.0f);
    w2_ = 1.0f - at_most(std::fabs(model - 1.0f), 1.0f);
    w3_ = at_most(at_least(model, 1.0f), 2.0f) - 1.0f;
}

float ToneStack::settle(float x) {
    const float c1 = WEIGHT_A * a_.settle(x) + WEIGHT_B * b_.settle(x);
    const float c2 = WEIGHT_F * f_.settle(x) + WEIGHT_C * c_.settle(x);
    const float c3 = mid_peak_.settle(WEIGHT_D * d_.settle(x) + WEIGHT_E * e_.settle(x));
    return presence_peak_.settle(w1_ * c1 + w2_ * c2 + w3_ * c3);
}

void ToneStack::reset() {
    for (auto* q : {&a_, &b_, &f_, &c_, &d_, &e_, &mid_peak_, &presence_peak_}) q->reset();
}

bool ToneStack::state_finite() const {
    for (const auto* q : {&a_, &b_, &f_, &c_, &d_, &e_, &mid_peak_, &presence_peak_})
        if (!std::isfinite(q->s1) || !std::isfinite(q->s2)) return false;
    return true;
}

void ToneStack::process(std::span<float> buffer) {
    // Lanes of `first` hold sections a, b, f, c; lanes of `second` d, e and two idle sections
    // with zero coefficients whose outputs nobody reads.
    using V4 = float __attribute__((vector_size(16)));
    filters::Biquad* parallel[6] = {&a_, &b_, &f_, &c_, &d_, &e_};
    struct Lanes {
        V4 b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};
        V4 step(V4 x) {
            const V4 y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    } lanes[2];
    for (int l = 0; l < 6; ++l) {
        const filters::Biquad& q = *parallel[l];
        Lanes& v = lanes[l / 4];
        const int k = l % 4;
        v.b0[k] = q.b0, v.b1[k] = q.b1, v.b2[k] = q.b2, v.a1[k] = q.a1, v.a2[k] = q.a2, v.s1[k] = q.s1, v.s2[k] = q.s2;
    }
    Lanes first = lanes[0], second = lanes[1];
    filters::Biquad mid = mid_peak_, presence = presence_peak_;
    const float w1 = w1_, w2 = w2_, w3 = w3_;
    for (float& sample : buffer) {
        const float x = sample;
        const V4 xs = {x, x, x, x};
        const V4 y = first.step(xs), z = second.step(xs);
        const float c1 = WEIGHT_A * y[0] + WEIGHT_B * y[1];
        const float c2 = WEIGHT_F * y[2] + WEIGHT_C * y[3];
        const float c3 = mid.step(WEIGHT_D * z[0] + WEIGHT_E * z[1]);
        sample = presence.step(w1 * c1 + w2 * c2 + w3 * c3);
    }
    lanes[0] = first, lanes[1] = second;
    for (int l = 0; l < 6; ++l) parallel[l]->s1 = lanes[l / 4].s1[l % 4], parallel[l]->s2 = lanes[l / 4].s2[l % 4];
    mid_peak_ = mid, presence_peak_ = presence;
}

}  // namespace dsp::tonestack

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

namespace {

using V4 = float __attribute__((vector_size(16)));
using Mask = int __attribute__((vector_size(16)));

// Four sections in the lanes of one register, each computing Biquad::step's operations.
struct Lanes {
    V4 b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};

    V4 step(V4 x) {
        const V4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    // step() where `active` is set; the other lanes keep their state.
    V4 step(V4 x, Mask active) {
        const V4 k1 = s1, k2 = s2;
        const V4 y = step(x);
        s1 = active ? s1 : k1;
        s2 = active ? s2 : k2;
        return y;
    }
    void load(int lane, const filters::Biquad& q) {
        b0[lane] = q.b0, b1[lane] = q.b1, b2[lane] = q.b2, a1[lane] = q.a1, a2[lane] = q.a2;
        s1[lane] = q.s1, s2[lane] = q.s2;
    }
    void store(int lane, filters::Biquad& q) const { q.s1 = s1[lane], q.s2 = s2[lane]; }
};

}  // namespace

void ToneStack::process(std::span<float> buffer) {
    // All eight sections run in two registers, as a pipeline: `first` holds a, b, d and e,
    // which hear the input; `second` holds f and c, which hear it too, then the mid peak one
    // sample behind (its input comes from d and e of the sample before) and the presence
    // peak three behind (its input needs the mid peak's output, and reading that one
    // iteration later keeps the recursion through `second` from waiting on itself). Every
    // section still computes step()'s operations in step()'s order on the same values.
    constexpr size_t MID_LAG = 1, PRESENCE_LAG = 3;
    const size_t n = buffer.size();
    if (n == 0) return;
    float* const io = buffer.data();
    Lanes first, second;
    first.load(0, a_), first.load(1, b_), first.load(2, d_), first.load(3, e_);
    second.load(0, f_), second.load(1, c_), second.load(2, mid_peak_), second.load(3, presence_peak_);
    const V4 first_weights = {WEIGHT_A, WEIGHT_B, WEIGHT_D, WEIGHT_E};
    const V4 second_weights = {WEIGHT_F, WEIGHT_C, w3_, 0.0f};
    const float w1 = w1_, w2 = w2_;
    // Values in flight: the mid peak's next input, the weighted sum of circuits 1 and 2
    // waiting for the mid peak's output of the same sample, and the presence inputs of the
    // last two samples (older first).
    float mid_in = 0.0f, partial = 0.0f, presence_in[2] = {0.0f, 0.0f};

    const auto iteration = [&](size_t i, bool edge) {
        // Sample i enters, the mid peak takes sample i - 1, the presence peak sample i - 3.
        const float x = !edge || i < n ? io[i] : 0.0f;
        const V4 xs = {x, x, x, x};
        const V4 second_in = {x, x, mid_in, presence_in[0]};
        V4 y, z;
        if (edge) {
            const int now = i < n ? -1 : 0;
            const int mid = i >= MID_LAG && i < n + MID_LAG ? -1 : 0;
            const int presence = i >= PRESENCE_LAG ? -1 : 0;
            y = first.step(xs, Mask{now, now, now, now});
            z = second.step(second_in, Mask{now, now, mid, presence});
        } else {
            y = first.step(xs);
            z = second.step(second_in);
        }
        const V4 wy = first_weights * y, wz = second_weights * z;
        const V4 sy = wy + V4{wy[1], wy[0], wy[3], wy[2]};
        const float c1 = sy[0];                     // WEIGHT_A * a + WEIGHT_B * b
        const float next_mid_in = sy[2];            // WEIGHT_D * d + WEIGHT_E * e
        const float c2 = wz[0] + wz[1];             // WEIGHT_F * f + WEIGHT_C * c
        presence_in[0] = presence_in[1];
        presence_in[1] = partial + wz[2];           // ... + w3 * (mid peak of sample i - 1)
        if (!edge || i >= PRESENCE_LAG) io[i - PRESENCE_LAG] = z[3];
        partial = w1 * c1 + w2 * c2;
        mid_in = next_mid_in;
    };
    const size_t total = n + PRESENCE_LAG;
    size_t i = 0;
    for (; i < PRESENCE_LAG; ++i) iteration(i, true);
    for (; i < n; ++i) iteration(i, false);
    for (; i < total; ++i) iteration(i, true);

    first.store(0, a_), first.store(1, b_), first.store(2, d_), first.store(3, e_);
    second.store(0, f_), second.store(1, c_), second.store(2, mid_peak_), second.store(3, presence_peak_);
}

}  // namespace dsp::tonestack

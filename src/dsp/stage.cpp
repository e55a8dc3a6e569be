/*
 * Turns raw parameter records into the per-sample coefficients of a triode and a tetrode stage,
 * and moves their signal state as a whole: settling at an input level, clearing, and testing for
 * NaN or infinity. Each constructor stores the sample rate and then runs configure, because the
 * settling and processing code reads the coefficients derived there. The triode also takes
 * per-stage offsets from a constant table. The tetrode processes buffers in place, splitting the
 * work so that the stateless middle step can run in vector lanes.
 */
#include "dsp/stage.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dsp/wider_vectors.hpp"

namespace dsp::stage {

namespace {

using namespace circuit;

// Per-stage table: rows T0..T6, columns stages 0..4.
constexpr float TABLE[7][5] = {
    {-0.1988851f, 0.017609477f, 0.027089214f, 0.023919344f, -0.18939719f},
    {-0.19887611f, 0.051622462f, -0.13236974f, -0.019436145f, 0.19778509f},
    {-0.19885813f, 0.11964841f, -0.051287651f, -0.10614713f, 0.17214966f},
    {-0.19884913f, 0.1536614f, 0.1892534f, -0.14950262f, 0.15933195f},
    {-0.19883116f, -0.17831264f, -0.12966453f, 0.16378641f, 0.13369651f},
    {-0.19882216f, -0.14429967f, 0.11087652f, 0.12043092f, 0.12087879f},
    {-0.19881317f, -0.11028668f, -0.048582435f, 0.077075437f, 0.10806108f},
};

// The factor that shrinks a value to 1/e of itself after the given time when applied once per
// sample. For 0.01 s at 48000 Hz it is exp(-1/480), about 0.9979.
float envelope_coefficient(float seconds, float fs) { return std::exp(-1.0f / (seconds * fs)); }

bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// p[9] divides in configure, so it must not be zero; p[10] at 1 gives a dry share of 0.
TriodeParams TriodeParams::neutral() {
    TriodeParams r;
    r.p[9] = 1.0f;
    r.p[10] = 1.0f;
    return r;
}

// The index picks a column of TABLE unchecked, so it must be 0 to 4.
Triode::Triode(uint32_t index, float sample_rate, const TriodeParams& params)
    : k_(index), fs_(sample_rate) {
    configure(params);
}

// Assigns none of q1, s, e and q2, so those levels carry over into the new settings.
void Triode::configure(const TriodeParams& params) {
    record_ = params;
    const auto& p = record_.p;
    const uint32_t k = k_;
    const float fs = fs_;

    const float tau1 = logmap(TABLE[1][k] + p[1] - 1.3577757f, LN_1000, -LN_1000000);
    const float rho = logmap(p[2] + 1.208988f, LN_1000000, -LN_10);
    const float g = logmap(TABLE[6][k] - 1.0880599f, LN_1000, -LN_1000);
    const float j = 0.000707546f * logmap(p[6] + 3.1385698f, LN_10, 0.0f);

    // With a = tau1 * 387.48004 * fs this equals a / (a + 1): a = 99 gives 0.99, and smooth_rest
    // gets the remaining 0.01.
    front_.smooth = 1.0f - 1.0f / (tau1 * 387.48004f * fs + 1.0f);
    front_.smooth_rest = 1.0f - front_.smooth;
    // Scales both lower and co. Its product is also a divisor, so p[11] must not be 1.
    const float squeeze = 1.0f - p[11];
    shape_.lower = {95.22259f * squeeze, 1.0f / (95.22259f * squeeze)};
    // A g this near zero takes coefficient 0 directly, without dividing by g * fs.
    envelope_.ce = std::fabs(g) < 1.1920929e-7f ? 0.0f : envelope_coefficient(g, fs);
    front_.input_gain = 1.0f / p[9];
    front_.coupling.set_highpass(logmap(TABLE[0][k] + p[0] + 0.4522232f, LN_1000, -LN_10), fs);
    front_.vt = lin(p[3] + 0.33575311f, -5.0f, 5.0f);
    // Share per sample for a time constant: tau1 * fs = 99 gives 0.01. rho stretches the time for
    // discharge only.
    front_.charge1.charge = 1.0f / (1.0f + tau1 * fs);
    front_.charge1.discharge = 1.0f / (1.0f + tau1 * rho * fs);
    shape_.b = lin(p[4] + TABLE[2][k] + 0.40782753f, 0.0f, 5.0f);
    shape_.co = -lin(p[5] + TABLE[3][k] + 2.3681865f, -100.0f, 100.0f) * squeeze;
    shape_.bo = lin(TABLE[4][k] - 1.0756112f, -100.0f, 100.0f);
    envelope_.w = lin(TABLE[5][k] + 0.10186944f, -100.0f, 100.0f);
    envelope_.ht = lin(p[7] - 1.0197892f, -100.0f, 100.0f);
    envelope_.charge2.charge = 1.0f / (1.0f + 0.000707546f * fs);
    envelope_.charge2.discharge = 1.0f / (1.0f + j * fs);
    clip_.qo = lin(p[8], -100.0f, 100.0f);
    // The cap keeps the cutoff below half the sample rate: 19845 Hz at 44100, but the full 20000
    // at 48000.
    back_.lowpass.set_lowpass(at_most(0.45f * fs, 20000.0f), fs);
    back_.dry = 1.0f - p[10];
    // The factor p[9] cancels the division in input_gain, and p[10] splits wet from dry.
    back_.wet = p[10] * p[9] * OUTPUT_SCALE;
}

float Triode::settle(float x) {
    const float y = front_.coupling.settle(x * front_.input_gain);
    front_.q1 = front_.charge1.settle(pos(y - front_.vt));
    front_.s = front_.q1;
    // Kept as its own statement: clip_ reads q2 below, and C++ does not fix the order in which
    // call arguments are evaluated.
    const float z4 = envelope_.step(shape_.apply(y - front_.s), true);
    return back_.step(x, clip_.apply(z4, envelope_.q2), true);
}

void Triode::reset() {
    front_.coupling.reset();
    back_.lowpass.reset();
    front_.q1 = front_.s = envelope_.e = envelope_.q2 = 0.0f;
}

// Looks at running state only; coefficients are not tested.
bool Triode::state_finite() const {
    return finite({front_.coupling.x1, front_.coupling.y1, front_.q1, front_.s, envelope_.e,
                   envelope_.q2, back_.lowpass.x1, back_.lowpass.y1});
}

Tetrode::Tetrode(float sample_rate, const TetrodeParams& params) : fs_(sample_rate) {
    configure(params);
}

void Tetrode::configure(const TetrodeParams& params) {
    record_ = params;
    const auto& q = record_.q;
    const float fs = fs_;

    ca_ = envelope_coefficient(0.013572115f, fs);
    cb_ = envelope_coefficient(0.00033753537f, fs);
    ct_ = envelope_coefficient(0.0099977348f, fs);
    input_hp_.set_highpass(logmap(q[0] - 7.1344309f, LN_1000, -LN_10), fs);
    const float kg = logmap(q[1] - 0.61932415f, LN_10000, -LN_10000);
    const float t2 = logmap(q[2] + 0.6316976f, LN_10000, -LN_100);
    grid_charge_.charge = 1.0f / (1.0f + kg * fs);
    grid_charge_.discharge = 1.0f / (1.0f + kg * t2 * fs);
    kd_ = logmap(q[3] - 0.54134709f, LN_100, -LN_10);
    ks_ = logmap(q[8], LN_100, -LN_100);
    sag_input_factor_ = 1.0f / (1.0f + pos(q[9]));
    const float y = logmap(q[6], LN_50, -LN_100);
    const float z = logmap(q[7], LN_10, 0.0f);
    sag_charge_ = 1.0f / (1.0f + y * fs);
    sag_discharge_ = 1.0f / (1.0f + z * y * fs);
    const float x = logmap(q[5], LN_10, -LN_100);
    kw_ = lin(q[4], 0.0f, 1.0f) * x;
    makeup_ = 1.0f + kw_;
    transformer_hp_.set_highpass(at_most(0.45f * fs, 1.1644047f), fs);
    // The cap takes effect only below about 25058 Hz; at 22050 the cutoff becomes 9922.5.
    output_lp_.set_lowpass(at_most(0.45f * fs, 11276.098f), fs);
}

float Tetrode::settle(float x) {
    float y = input_hp_.settle(x - INPUT_OFFSET) - OUTPUT_OFFSET;
    // The tracker takes the whole level at once, so the subtraction below leaves 0 for any finite
    // input.
    tracker_ = y;
    y = y - tracker_;
    grid_ = grid_charge_.settle(pos(y - GRID_THRESHOLD));
    const float y3 = (y - grid_) * DRIVE;
    float o[2];
    Half* halves[2] = {&push_, &pull_};
    const float inputs[2] = {y3, -y3};
    // Both halves run the same steps on opposite signs, with e1 and e2 set straight from the input
    // instead of approached over time.
    for (int i = 0; i < 2; ++i) {
        Half& h = *halves[i];
        const float p = inputs[i];
        h.e1 = above(p, ENVELOPE1_THRESHOLD);
        const float v = p - h.e1 * ENVELOPE1_FEEDBACK;
        h.e2 = at_most_nan(std::fabs(v * SAG_SCALE_INV), 1.0f);
        o[i] = clip_half(v, h.e2);
    }
    // The balance point between charging and discharging: shares of 0.02 and 0.005 hold 0.8 of the
    // input. The test also avoids 0/0 when both shares are zero.
    if (sag_charge_ > 0.0f) {
        sag_ = pos(sag_input(y3)) * sag_charge_ / (sag_charge_ + sag_discharge_);
    } else {
        sag_ = 0.0f;
    }
    return finish(difference(o[0], o[1], sag_), true);
}

QUORVA_WIDER_VECTORS void Tetrode::differences(const Tetrode& stage, const float* __restrict push,
                                                const float* __restrict push_e2, const float* __restrict pull,
                                                const float* __restrict pull_e2, const float* __restrict sag,
                                                float* __restrict out, size_t n) {
    // The local copy cannot alias out, so its members need no reloading and the loop can
    // vectorise. No element depends on another.
    const Tetrode s = stage;
    for (size_t i = 0; i < n; ++i) out[i] = s.difference({push[i], push_e2[i], pull[i], pull_e2[i], sag[i]});
}

// Works in three passes per chunk: drive in sample order, differences side by side, finish in
// sample order. Drive runs up to 64 samples ahead of finish, so it must not depend on state that
// finish changes.
void Tetrode::process(std::span<float> buffer, float scale) {
    // The state copied into a local for the run stays in registers.
    Tetrode s = *this;
    constexpr size_t SUB = 64;
    alignas(64) float push[SUB], push_e2[SUB], pull[SUB], pull_e2[SUB], sag[SUB], d[SUB];
    for (size_t start = 0; start < buffer.size(); start += SUB) {
        // The last chunk may be short: 150 samples run as 64, 64 and 22.
        const size_t n = std::min(SUB, buffer.size() - start);
        float* x = buffer.data() + start;
        for (size_t i = 0; i < n; ++i) {
            const Driven v = s.drive(x[i]);
            push[i] = v.push, push_e2[i] = v.push_e2, pull[i] = v.pull, pull_e2[i] = v.pull_e2, sag[i] = v.sag;
        }
        differences(s, push, push_e2, pull, pull_e2, sag, d, n);
        for (size_t i = 0; i < n; ++i) x[i] = s.finish(d[i], false) * scale;
    }
    *this = s;
}

void Tetrode::reset() {
    push_ = pull_ = Half{};
    tracker_ = output_env_ = grid_ = sag_ = 0.0f;
    input_hp_.reset();
    transformer_hp_.reset();
    output_lp_.reset();
}

// Covers both halves, the four running levels and the memories of all three filters; state added
// to the stage belongs in this list and in reset.
bool Tetrode::state_finite() const {
    return finite({push_.e1, push_.e2, pull_.e1, pull_.e2, tracker_, output_env_, grid_, sag_,
                   input_hp_.x1, input_hp_.y1, transformer_hp_.x1, transformer_hp_.y1,
                   output_lp_.x1, output_lp_.y1});
}

}  // namespace dsp::stage

// Passive tone stack: three classic circuits, each the weighted sum of a first-order and a
// second-order section derived from component values and discretised by the bilinear transform
// (no prewarping), crossfaded by the Mode knob. Circuit 3 adds a peaking filter for Mid, and a
// presence peak follows the mix.
//
// prepare() sets the rate and recomputes the coefficients; configure() computes every
// coefficient in double precision from the record and the stored sample rate (state kept);
// reset() clears the state; step() is one f32 sample and process() a block, both real-time
// safe. All eight filters run on every sample whatever the weights, so moving Mode never
// resumes a circuit from stale state.
#pragma once

#include <span>

#include "dsp/filters.hpp"

namespace dsp::tonestack {

// Tone knobs as positions: low, mid, high, presence in -1..1 (knob x 0.2 - 1) and the circuit
// blend model in 0..2 (Mode - 1).
struct ToneParams {
    float low = 0.0f, mid = 0.0f, high = 0.0f, presence = 0.0f, model = 0.0f;
    bool operator==(const ToneParams&) const = default;
};

// One analog section H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0).
struct Analog {
    double b2, b1, b0, a2, a1, a0;
};

// Bilinear transform with c = bilinear factor x sample rate, rounded to f32 coefficients.
filters::Biquad bilinear(const Analog& s, double c);

class ToneStack {
public:
    static constexpr float WEIGHT_A = 12.0f, WEIGHT_B = 4.0f;
    static constexpr float WEIGHT_F = 6.0f, WEIGHT_C = 1.4f;
    static constexpr float WEIGHT_D = 1.5f, WEIGHT_E = 8.0f;
    static constexpr double BILINEAR_FACTOR = 2.0;

    ToneStack(float sample_rate, const ToneParams& params);

    void configure(const ToneParams& params);
    void prepare(float sample_rate) {
        rate_ = sample_rate;
        configure(record_);
    }
    float settle(float x);
    void reset();

    float step(float x) {
        const float c1 = WEIGHT_A * a_.step(x) + WEIGHT_B * b_.step(x);
        const float c2 = WEIGHT_F * f_.step(x) + WEIGHT_C * c_.step(x);
        const float c3 = mid_peak_.step(WEIGHT_D * d_.step(x) + WEIGHT_E * e_.step(x));
        return presence_peak_.step(w1_ * c1 + w2_ * c2 + w3_ * c3);
    }

    // step() over a block in place, to the bit: the six sections that all hear the input run
    // side by side in vector lanes.
    void process(std::span<float> buffer);

    const ToneParams& params() const { return record_; }
    float sample_rate() const { return rate_; }

    // The sections, for inspection: circuit 1 (A, B), circuit 2 (F, C), circuit 3 (D, E).
    struct Sections {
        const filters::Biquad &a, &b, &f, &c, &d, &e, &mid_peak, &presence_peak;
    };
    Sections sections() const { return {a_, b_, f_, c_, d_, e_, mid_peak_, presence_peak_}; }
    float weight(int circuit) const { return circuit == 0 ? w1_ : circuit == 1 ? w2_ : w3_; }
    bool state_finite() const;

private:
    filters::Biquad a_, b_, f_, c_, d_, e_;
    float rate_;
    ToneParams record_;
    filters::Biquad mid_peak_, presence_peak_;
    float w1_ = 1.0f, w2_ = 0.0f, w3_ = 0.0f;
};

}  // namespace dsp::tonestack

// Triode preamp stage and push-pull power stage: sample-by-sample circuit models made of
// bilinear one-pole filters, polynomial soft clippers, envelope followers and charge
// integrators. A record of positions (TriodeParams, TetrodeParams) and the sample rate
// determine every coefficient.
//
// prepare() sets the rate and recomputes the coefficients for it; configure() stores the record
// and recomputes the coefficients (exp and tan live only there), keeping the state; reset()
// clears every state; settle(x) puts every state at its fixed point for a constant input x and
// returns the output for it; step() is one sample, real-time safe. All single precision.
// The amplifier (dsp::amp::Amp) owns and drives these stages.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dsp/circuit.hpp"
#include "dsp/filters.hpp"

namespace dsp::stage {

// Positions p0..p11; see Triode::configure for what each one sets. p9 attenuates the input
// (divides) and restores the output (multiplies); p10 is the dry/stage mix (0 skips the stage);
// p11 squeezes the lower clip level and offset by (1 - p11).
struct TriodeParams {
    std::array<float, 12> p{};
    bool operator==(const TriodeParams&) const = default;

    // p0..p8 = 0, p9 = 1, p10 = 1, p11 = 0.
    static TriodeParams neutral();
};

class Triode {
public:
    Triode(uint32_t index, float sample_rate, const TriodeParams& params);

    void configure(const TriodeParams& params);
    void prepare(float sample_rate) {
        fs_ = sample_rate;
        configure(record_);
    }
    float settle(float x);
    void reset();

    float step(float x) {
        if (!active()) return x;
        const float z4 = envelope_.step(shape_.apply(front_.step(x)), false);
        return back_.step(x, clip_.apply(z4, envelope_.q2), false);
    }

    static constexpr circuit::Level UPPER{2.5287728f, 0.39544871f};
    static constexpr circuit::Level SECOND_LOWER{0.89339012f, 1.1193318f};
    static constexpr circuit::Level FINAL{3.3312502f, 0.30018759f};
    static constexpr float M1 = 54.862675f, M1_INV = 0.018227329f;
    static constexpr float M2 = 344.25824f, M2_INV = 0.002904796f;
    static constexpr float STAGE_GAIN = 33.4315f;
    static constexpr float ENVELOPE_FEEDBACK = 0.14963047f;
    static constexpr float SECOND_GAIN = 0.6914556f;
    static constexpr float OUTPUT_SCALE = 0.028560543f;

    // The update is five parts in a row. Front, Envelope and Back carry the stage's
    // recursions; Shape and Clip are pure functions of their inputs, so a caller running
    // several stages can run those two over a whole block at once (see dsp/triode_chain).

    // Coupling, the first charge and its smoothing; returns the coupled input minus the
    // smoothed charge.
    struct Front {
        float input_gain = 1.0f;
        filters::FirstOrder coupling;
        float vt = 0.0f;
        circuit::Charge charge1{M1, M1_INV, 0.0f, 0.0f};
        float q1 = 0.0f;
        float smooth = 0.0f, smooth_rest = 1.0f;
        float s = 0.0f;

        float step(float x) {
            const float y = coupling.step(x * input_gain);
            q1 = charge1.step(q1, circuit::pos(y - vt));
            s = smooth * s + smooth_rest * q1;
            return y - s;
        }
    };

    // The two clipping gain stages between the charge and the envelope.
    struct Shape {
        float b = 0.0f, co = 0.0f, bo = 0.0f;
        circuit::Level lower{};

        float apply(float front) const {
            using namespace circuit;
            const float z = front - (b - UPPER.level);
            const float z1 = (soft_clip(pos(z), UPPER) + neg(z) + (b - UPPER.level)) * STAGE_GAIN -
                             (co + lower.level);
            const float z2 = -(pos(z1) + soft_clip(neg(z1), lower) + (co + lower.level)) -
                             (bo + SECOND_LOWER.level);
            return lower_clip(z2, SECOND_LOWER) + (bo + SECOND_LOWER.level);
        }
    };

    // The envelope feedback and the second charge; returns the input less the feedback and
    // leaves the charge in q2. Settling replaces both states by their fixed points.
    struct Envelope {
        float w = 0.0f, ce = 0.0f, e = 0.0f, ht = 0.0f;
        circuit::Charge charge2{M2, M2_INV, 0.0f, 0.0f};
        float q2 = 0.0f;

        float step(float shaped, bool settling) {
            using namespace circuit;
            const float drive_e = above(shaped, w);
            e = settling ? drive_e : ce * e + (1.0f - ce) * drive_e;
            const float z4 = shaped - e * ENVELOPE_FEEDBACK;
            const float drive_q2 = pos(above(z4, ht));
            q2 = settling ? charge2.settle(drive_q2) : charge2.step(q2, drive_q2);
            return z4;
        }
    };

    // The last clipper, biased by the second charge.
    struct Clip {
        float qo = 0.0f;

        float apply(float z4, float q2) const {
            using namespace circuit;
            const float h = q2 * SECOND_GAIN + qo - FINAL.level;
            const float z5 = z4 - h;
            return soft_clip(pos(z5), FINAL) + neg(z5) + h;
        }
    };

    // The output low-pass and the dry/stage mix against the stage's input x.
    struct Back {
        filters::FirstOrder lowpass;
        float dry = 0.0f, wet = 0.0f;

        float step(float x, float clipped, bool settling) {
            const float w = settling ? lowpass.settle(clipped) : lowpass.step(clipped);
            return dry * x - wet * w;
        }
    };

    const TriodeParams& params() const { return record_; }
    float sample_rate() const { return fs_; }
    uint32_t index() const { return k_; }
    // A stage whose mix is 0 passes its input and keeps its state.
    bool active() const { return record_.p[10] != 0.0f; }

    Front& front() { return front_; }
    const Shape& shape() const { return shape_; }
    Envelope& envelope() { return envelope_; }
    const Clip& clip() const { return clip_; }
    Back& back() { return back_; }

    // Coefficient views for tests.
    const filters::FirstOrder& coupling() const { return front_.coupling; }
    bool state_finite() const;

private:
    TriodeParams record_;
    uint32_t k_;
    float fs_;
    Front front_;
    Shape shape_;
    Envelope envelope_;
    Clip clip_;
    Back back_;
};

// Positions q0..q9 of the power stage; see Tetrode::configure. q4 switches the supply sag
// (-1 off, 1 on), q9 below 0 counts as 0.
struct TetrodeParams {
    std::array<float, 10> q{};
    bool operator==(const TetrodeParams&) const = default;
};

class Tetrode {
public:
    Tetrode(float sample_rate, const TetrodeParams& params);

    void configure(const TetrodeParams& params);
    void prepare(float sample_rate) {
        fs_ = sample_rate;
        configure(record_);
    }
    float settle(float x);
    void reset();

    float step(float x) { return finish(difference(drive(x)), false); }

    // Processes a block in place, each output multiplied by scale; the same as step() per
    // sample, to the bit.
    void process(std::span<float> buffer, float scale);

    const TetrodeParams& params() const { return record_; }
    float sample_rate() const { return fs_; }
    float sag() const { return sag_; }
    float sag_depth() const { return kw_; }
    bool state_finite() const;

    static constexpr float INPUT_OFFSET = 261.95972f, OUTPUT_OFFSET = -261.96002f;
    static constexpr float GRID_CEILING = 292.39798f, GRID_CEILING_INV = 0.003419996f;
    static constexpr float GRID_THRESHOLD = 42.482513f;
    static constexpr float DRIVE = 4.6862555f;
    static constexpr float SHIFT_NUMERATOR = 40.253212f;
    static constexpr float SAG_SCALE_INV = 0.024842737f;
    static constexpr circuit::Level UPPER{127.81782f, 0.0078236358f};
    static constexpr circuit::Level LOWER{24.909519f, 0.040145297f};
    static constexpr float ENVELOPE1_THRESHOLD = 114.57076f, ENVELOPE1_FEEDBACK = 1.4878707f;
    static constexpr float OUTPUT_THRESHOLD = 28.439713f, OUTPUT_GAIN = 1.091951f;

private:
    struct Half {
        float e1 = 0.0f, e2 = 0.0f;
    };

    // The update is three parts: drive() carries the recursions up to the phase splitter's
    // envelopes and the sag, difference() is pure (the two halves' clippers and the sag's
    // scaling), finish() carries the output filters and envelope. process() runs each part
    // over a sub-block in turn, so the pure part runs in vector registers.
    struct Driven {
        float push, push_e2, pull, pull_e2, sag;
    };

    Driven drive(float x) {
        using namespace circuit;
        float y = input_hp_.step(x - INPUT_OFFSET) - OUTPUT_OFFSET;
        tracker_ = ct_ * tracker_ + (1.0f - ct_) * y;
        y = y - tracker_;
        grid_ = grid_charge_.step(grid_, pos(y - GRID_THRESHOLD));
        const float y3 = (y - grid_) * DRIVE;
        const float v_push = half(push_, y3);
        const float v_pull = half(pull_, -y3);
        sag_ = sag_step(y3);
        return {v_push, push_.e2, v_pull, pull_.e2, sag_};
    }

    float difference(const Driven& d) const {
        return difference(clip_half(d.push, d.push_e2), clip_half(d.pull, d.pull_e2), d.sag);
    }

    // difference() over n samples, in vector registers where the processor has them.
    static void differences(const Tetrode& stage, const float* push, const float* push_e2, const float* pull,
                            const float* pull_e2, const float* sag, float* out, size_t n);

    float difference(float o_push, float o_pull, float sag) const {
        return (o_push - o_pull) / (1.0f + sag * kw_) * makeup_;
    }

    // Steps a..c for one half of the phase splitter, up to its clipper's input.
    float half(Half& h, float p) {
        using namespace circuit;
        h.e1 = ca_ * h.e1 + (1.0f - ca_) * above(p, ENVELOPE1_THRESHOLD);
        const float v = p - h.e1 * ENVELOPE1_FEEDBACK;
        h.e2 = cb_ * h.e2 + (1.0f - cb_) * at_most_nan(std::fabs(v * SAG_SCALE_INV), 1.0f);
        return v;
    }

    float clip_half(float v, float e2) const {
        using namespace circuit;
        const float shift = SHIFT_NUMERATOR / (1.0f + kd_ * e2) - UPPER.level;
        const float w = v - shift;
        const float z = soft_clip(pos(w), UPPER) + neg(w) + shift;
        return lower_clip(z - LOWER.level, LOWER) + LOWER.level;
    }

    float sag_input(float y3) const {
        using namespace circuit;
        const float a = std::fabs(y3 * SAG_SCALE_INV);
        return (at_least(a, 1.0f) + at_most(a, 1.0f) * ks_) * sag_input_factor_;
    }

    float sag_step(float y3) const {
        const float f = sag_input(y3);
        return circuit::pos(f - sag_) * sag_charge_ + sag_ - sag_ * sag_discharge_;
    }

    // Steps 6..8 on the halves' difference; settling puts the two output filters and the
    // envelope at their fixed points.
    float finish(float d, bool settling) {
        using namespace circuit;
        if (settling) {
            d = output_lp_.settle(transformer_hp_.settle(d));
            output_env_ = above(std::fabs(d), OUTPUT_THRESHOLD);
        } else {
            d = output_lp_.step(transformer_hp_.step(d));
            output_env_ = ca_ * output_env_ + (1.0f - ca_) * above(std::fabs(d), OUTPUT_THRESHOLD);
        }
        return d + output_env_ * OUTPUT_GAIN;
    }

    Half push_, pull_;
    float ca_ = 0.0f, cb_ = 0.0f;
    TetrodeParams record_;
    float ct_ = 0.0f, tracker_ = 0.0f;
    float output_env_ = 0.0f;
    float fs_;
    filters::FirstOrder input_hp_;
    circuit::Charge grid_charge_{GRID_CEILING, GRID_CEILING_INV, 0.0f, 0.0f};
    float grid_ = 0.0f;
    float kd_ = 0.0f, ks_ = 0.0f, sag_input_factor_ = 1.0f;
    float sag_charge_ = 0.0f, sag_discharge_ = 0.0f, sag_ = 0.0f;
    float kw_ = 0.0f, makeup_ = 1.0f;
    filters::FirstOrder transformer_hp_;
    filters::FirstOrder output_lp_;
};

}  // namespace dsp::stage

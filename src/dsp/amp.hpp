// One complete amplifier at one sample rate: input gain, five triode preamp stages, the
// pre-tone gain, the passive tone stack, the preamp level and power gain, the push-pull power
// stage, and the output scale. The output correction from the calibration is computed here but
// applied by the caller after lowering the oversampled signal.
//
// The amplifier is plain data held by value (copying one copies its whole state, which is how
// a path takes over another's sound). The constructor and prepare() may run off the audio
// thread; configure(), reset() and process() allocate nothing and are real-time safe.
//
// Non-finite input samples are treated as silence, and a block that leaves any state
// non-finite returns the amplifier to its rest state, so one bad sample can never silence the
// amplifier for good.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "dsp/calibration.hpp"
#include "dsp/mapping.hpp"
#include "dsp/stage.hpp"
#include "dsp/tonestack.hpp"

namespace dsp::amp {

class Amp {
public:
    static constexpr float PRE_TONE_GAIN = 35.01334f;
    static constexpr float PRE_TONE_GAIN_COLD = 70.02668f;
    static constexpr float OUTPUT_SCALE = 0.030971201f;

    // The knobs the amplifier starts with before its first configure().
    static mapping::AmpKnobs initial_knobs();

    // Builds the amplifier at sample_rate and applies the voicing of initial_knobs().
    static Amp with_calibration(const calibration::Calibration& calibration, float sample_rate);

    // Applies a voicing, reconfiguring only the blocks whose record changed; the gains and both
    // calibration lookups are always recomputed.
    void configure(const mapping::AmpVoicing& voicing);
    // Moves to a new rate: every block is reconfigured with its own record and the chain is
    // reset. The amplifier keeps no buffers, so the maximum block size asks for nothing.
    void prepare(float sample_rate, size_t max_block);
    // State to rest: the chain at its steady state for silence (whatever it held before),
    // with the settled preamp stages kept as their rest copies. Rate and records stay.
    void reset();

    // One sample through the input gain, the five preamp stages and the pre-tone gain.
    float stages(float x) {
        float y = x * voicing_.input_gain;
        for (auto& s : stages_) y = s.step(y);
        return y * pre_tone_gain_;
    }

    // Processes the block in place.
    void process(std::span<float> buffer);

    float output_correction() const { return output_correction_; }
    float preamp_level() const { return preamp_level_; }
    float pre_tone_gain() const { return pre_tone_gain_; }
    const mapping::AmpVoicing& voicing() const { return voicing_; }
    const stage::Triode& stage(size_t k) const { return stages_[k]; }
    const stage::Triode& rest_stage(size_t k) const { return rest_stages_[k]; }
    const tonestack::ToneStack& tone_stack() const { return tone_stack_; }
    const stage::Tetrode& power_stage() const { return power_stage_; }
    bool state_finite() const;

private:
    Amp(const calibration::Calibration& calibration, float sample_rate);

    std::array<stage::Triode, 5> stages_;
    std::array<stage::Triode, 5> rest_stages_;
    calibration::Calibration calibration_;
    tonestack::ToneStack tone_stack_;
    stage::Tetrode power_stage_;
    float pre_tone_gain_ = PRE_TONE_GAIN;
    float preamp_level_ = 1.0f;
    float power_gain_ = 1.0f;
    float output_scale_ = 1.0f;
    float output_correction_ = 1.0f;
    mapping::AmpVoicing voicing_;
};

}  // namespace dsp::amp

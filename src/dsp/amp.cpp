#include "dsp/amp.hpp"

#include <cmath>

#include "dsp/triode_chain.hpp"

namespace dsp::amp {

namespace {

std::array<stage::Triode, 5> neutral_stages(float rate) {
    const stage::TriodeParams n = stage::TriodeParams::neutral();
    return {stage::Triode(0, rate, n), stage::Triode(1, rate, n), stage::Triode(2, rate, n),
            stage::Triode(3, rate, n), stage::Triode(4, rate, n)};
}

}  // namespace

mapping::AmpKnobs Amp::initial_knobs() {
    mapping::AmpKnobs k;
    k.drive = 3.5f;
    k.tight = 5.0f;
    k.grit = 5.0f;
    k.stage = 2.0f;
    k.filter = 5.0f;
    k.power_drive = 5.0f;
    k.power_tight = 5.0f;
    k.sag = 2.0f;
    k.low = k.mid = k.high = k.presence = 5.0f;
    k.mode = 1.0f;
    return k;
}

Amp::Amp(const calibration::Calibration& calibration, float sample_rate)
    : stages_(neutral_stages(sample_rate)),
      rest_stages_(stages_),
      calibration_(calibration),
      tone_stack_(sample_rate, tonestack::ToneParams{}),
      power_stage_(sample_rate, stage::TetrodeParams{}) {}

Amp Amp::with_calibration(const calibration::Calibration& calibration, float sample_rate) {
    Amp amp(calibration, sample_rate);
    amp.configure(mapping::AmpVoicing::from_knobs(initial_knobs()));
    return amp;
}

void Amp::configure(const mapping::AmpVoicing& voicing) {
    for (size_t k = 0; k < stages_.size(); ++k) {
        const stage::TriodeParams& next = voicing.triodes[k];
        if (stages_[k].params() == next) continue;
        // A stage that was switched off resumes from its rest state, not from whatever it held
        // when it stopped.
        if (!stages_[k].active() && next.p[10] != 0.0f) stages_[k] = rest_stages_[k];
        stages_[k].configure(next);
    }
    if (!(tone_stack_.params() == voicing.tone)) tone_stack_.configure(voicing.tone);
    if (!(power_stage_.params() == voicing.tetrode)) power_stage_.configure(voicing.tetrode);
    voicing_ = voicing;
    pre_tone_gain_ = voicing.cold ? PRE_TONE_GAIN_COLD : PRE_TONE_GAIN;
    preamp_level_ = calibration_.preamp(voicing.tone.model, voicing.drive);
    power_gain_ = voicing.power_gain;
    output_scale_ = OUTPUT_SCALE;
    output_correction_ =
        calibration_.output_correction(voicing.drive, voicing.grit, voicing.stages, voicing.power);
}

void Amp::prepare(float sample_rate, size_t /*max_block*/) {
    for (auto& s : stages_) s.prepare(sample_rate);
    tone_stack_.prepare(sample_rate);
    power_stage_.prepare(sample_rate);
    reset();
}

void Amp::reset() {
    // Settling writes every state from the input alone, so nothing needs clearing first.
    float y = 0.0f;
    for (auto& s : stages_) y = s.settle(y);
    y = y * pre_tone_gain_;
    y = tone_stack_.settle(y);
    y = y * preamp_level_ * power_gain_;
    power_stage_.settle(y);
    rest_stages_ = stages_;
}

void Amp::process(std::span<float> buffer) {
    if (buffer.empty()) return;
    // Block by block over the whole buffer, each block in its own way of overlapping work
    // (the triode chain, the tone stack's lanes, the power stage's parts); the result is the
    // same as running the chain sample by sample, to the bit.
    const float input_gain = voicing_.input_gain;
    for (float& sample : buffer) {
        // A NaN or infinity entering a recursive filter would stay in its state forever.
        const float x = std::isfinite(sample) ? sample : 0.0f;
        sample = x * input_gain;
    }
    // A switched-off stage passes its input.
    std::array<stage::Triode*, 5> active{};
    size_t count = 0;
    for (stage::Triode& stage : stages_)
        if (stage.active()) active[count++] = &stage;
    triode_chain::process(std::span(active.data(), count), buffer);
    const float pre_tone = pre_tone_gain_, level = preamp_level_, power = power_gain_;
    for (float& y : buffer) y = y * pre_tone;
    tone_stack_.process(buffer);
    for (float& y : buffer) y = y * level * power;
    power_stage_.process(buffer, output_scale_);
    if (!std::isfinite(buffer.back()) || !state_finite()) reset();
}

bool Amp::state_finite() const {
    for (const auto& s : stages_)
        if (!s.state_finite()) return false;
    return tone_stack_.state_finite() && power_stage_.state_finite();
}

}  // namespace dsp::amp

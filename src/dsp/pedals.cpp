#include "dsp/pedals.hpp"

namespace dsp::pedals {

Slot::Slot(float sample_rate) : sample_rate_(sample_rate), chorus_(sample_rate) { prepare_models(0); }

void Slot::prepare_models(size_t max_block) {
    const float r2 = processing_rate(sample_rate_);
    green_.prepare(sample_rate_, max_block);
    orange_.prepare(r2, max_block);
    rodent_.prepare(r2, max_block);
    comp_.prepare(sample_rate_, max_block);
    chorus_.prepare(sample_rate_, max_block);
    boost_.prepare(sample_rate_, max_block);
}

float Slot::processing_rate(float sample_rate) {
    return sample_rate < OVERSAMPLE_BELOW ? 2.0f * sample_rate : sample_rate;
}

void Slot::prepare(float sample_rate, size_t max_block) {
    sample_rate_ = sample_rate;
    prepare_models(max_block);
    reset();
}

void Slot::reset() {
    green_.reset();
    orange_.reset();
    rodent_.reset();
    comp_.reset();
    chorus_.reset();
    boost_.reset();
    halfband_.reset();
}

void Slot::configure(const SlotSettings& settings) {
    const auto& [effect, enabled, knobs] = settings;
    if (effect == effect_) {
        const bool changed = !(knobs == knobs_);
        const bool was_enabled = enabled_;
        effect_ = effect;
        enabled_ = enabled;
        knobs_ = knobs;
        // Turning a slot off clears it, so turning it on again starts from silence.
        if (was_enabled && !enabled) reset();
        if (changed) apply_knobs(knobs);
        return;
    }
    effect_ = effect;
    enabled_ = enabled;
    knobs_ = knobs;
    reset();
    apply_knobs(knobs);
}

void Slot::apply_knobs(const PedalKnobs& knobs) {
    switch (effect_) {
        case Effect::None: break;
        case Effect::Green: green_.configure(knobs); break;
        case Effect::Orange: orange_.configure(knobs); break;
        case Effect::Rodent: rodent_.configure(knobs); break;
        case Effect::Comp: comp_.configure(knobs); break;
        case Effect::Chorus: chorus_.configure(knobs); break;
        case Effect::Boost: boost_.configure(knobs); break;
    }
}

// Both loops also accumulate y - y, which stays 0 for finite samples and becomes NaN as soon
// as one output is NaN or infinite: one subtraction per sample instead of a branch.
template <class Model>
bool Slot::run(Model& model, float* samples, size_t n) {
    float poison = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float y = model.step(samples[i]);
        poison += y - y;
        samples[i] = y;
    }
    return poison == 0.0f;
}

template <class Model>
bool Slot::run_oversampled(Model& model, float* samples, size_t n) {
    float poison = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const HalfBand::Pair up = halfband_.up(samples[i]);
        const float ya = model.step(up.a);
        const float yb = model.step(up.b);
        const float y = halfband_.down(ya, yb);
        poison += y - y;
        samples[i] = y;
    }
    return poison == 0.0f;
}

void Slot::process(float* samples, size_t n) {
    if (!enabled_ || n == 0) return;
    const bool oversample = sample_rate_ < OVERSAMPLE_BELOW;
    bool finite = true;
    switch (effect_) {
        case Effect::None: return;
        case Effect::Green: finite = run(green_, samples, n); break;
        case Effect::Orange:
            finite = oversample ? run_oversampled(orange_, samples, n) : run(orange_, samples, n);
            break;
        case Effect::Rodent:
            finite = oversample ? run_oversampled(rodent_, samples, n) : run(rodent_, samples, n);
            break;
        case Effect::Comp: finite = run(comp_, samples, n); break;
        case Effect::Chorus: finite = run(chorus_, samples, n); break;
        case Effect::Boost: finite = run(boost_, samples, n); break;
    }
    if (!finite) reset();
}

}  // namespace dsp::pedals

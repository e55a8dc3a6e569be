#include "dsp/pedals.hpp"

#include <algorithm>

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

namespace {

// A model with a block path (process) runs it over the whole block; the others step.
template <class Model>
void run_model(Model& model, float* samples, size_t n) {
    if constexpr (requires { model.process(samples, n); }) {
        model.process(samples, n);
    } else {
        for (size_t i = 0; i < n; ++i) samples[i] = model.step(samples[i]);
    }
}

// The runs also accumulate y - y (after a block path, in a pass of its own), which stays 0 for
// finite samples and becomes NaN as soon as one output is NaN or infinite: one subtraction
// per sample instead of a branch.
float poison_of(const float* samples, size_t n) {
    float poison = 0.0f;
    for (size_t i = 0; i < n; ++i) poison += samples[i] - samples[i];
    return poison;
}

}  // namespace

template <class Model>
bool Slot::run(Model& model, float* samples, size_t n) {
    if constexpr (requires { model.process(samples, n); }) {
        model.process(samples, n);
        return poison_of(samples, n) == 0.0f;
    } else {
        float poison = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const float y = model.step(samples[i]);
            poison += y - y;
            samples[i] = y;
        }
        return poison == 0.0f;
    }
}

// The half-band filters and the model take a chunk at a time instead of taking turns per
// sample, so the model gets whole runs of samples. The way down of one chunk shares its loop
// with the way up of the next, which does not depend on it: their recursions overlap. The
// filters run on a local copy so their state stays in registers.
template <class Model>
bool Slot::run_oversampled(Model& model, float* samples, size_t n) {
    constexpr size_t CHUNK = 128;
    HalfBand hb = halfband_;
    float up[2][2 * CHUNK];
    const auto raise = [&hb](float* to, float x) {
        const HalfBand::Pair p = hb.up(x);
        to[0] = p.a;
        to[1] = p.b;
    };
    float poison = 0.0f;
    size_t m = std::min(CHUNK, n);
    for (size_t i = 0; i < m; ++i) raise(up[0] + 2 * i, samples[i]);
    for (size_t at = 0, k = 0; at < n; at += CHUNK, k ^= 1) {
        run_model(model, up[k], 2 * m);
        float* x = samples + at;
        const float* next_x = x + CHUNK;
        float* next_up = up[k ^ 1];
        const size_t next = at + CHUNK < n ? std::min(CHUNK, n - at - CHUNK) : 0;
        // A full chunk is the only one with a next, so next <= m.
        size_t i = 0;
        for (; i < next; ++i) {
            raise(next_up + 2 * i, next_x[i]);
            const float y = hb.down(up[k][2 * i], up[k][2 * i + 1]);
            poison += y - y;
            x[i] = y;
        }
        for (; i < m; ++i) {
            const float y = hb.down(up[k][2 * i], up[k][2 * i + 1]);
            poison += y - y;
            x[i] = y;
        }
        m = next;
    }
    halfband_ = hb;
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

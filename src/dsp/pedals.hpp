// Pedal slot: one of the engine's eight slots. It permanently holds the signal state of all
// six pedal models and runs at most the one its effect selects, in place over the mono buffer
// between the gate's detector and the amplifier.
//
// The engine hands every slot its (effect, enabled, knobs) tuple each block through
// configure(); the slot decides what changed: new knobs reconfigure the selected model and
// keep its signal; switching the slot off clears it; a new effect clears the slot and
// configures the new model for the current rate. The Orange and Rodent models run at twice
// the host rate (inside a half-band oversampler) below 88.2 kHz.
//
// Every model speaks the blocks' vocabulary: prepare(rate, max_block) takes the rate it runs at
// (the slot's processing rate for Orange and Rodent), configure(knobs) designs its coefficients
// at that rate, reset() puts its state to rest and step() runs one sample. Green, Orange and Rodent
// also run whole blocks (process()), bit-identical to stepping and much cheaper per sample.
//
// Threads: the constructor and prepare() allocate (the chorus delay line, reserved for
// MAX_SAMPLE_RATE) and run where the engine is built or reset. configure(), reset() and
// process() allocate nothing and are audio-thread safe. A block whose output
// is not finite (a NaN or infinite input, or a filter pushed past the float range) clears the
// slot afterwards, so one bad block never silences the ones after it.
#pragma once

#include <cstddef>
#include <span>

#include "dsp/pedals/boost.hpp"
#include "dsp/pedals/chorus.hpp"
#include "dsp/pedals/comp.hpp"
#include "dsp/pedals/green.hpp"
#include "dsp/pedals/halfband.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/pedals/orange.hpp"
#include "dsp/pedals/rodent.hpp"

namespace dsp::pedals {

class Slot {
public:
    // Effect none, enabled, knobs (5, 5, 10, 5); every model configured once with those knobs.
    explicit Slot(float sample_rate);

    // New rate (or maximum block size): prepares every model for it (the chorus line takes its
    // length, each model's knobs are designed again at the rate) and resets the slot.
    void prepare(float sample_rate, size_t max_block);
    // Clears the signal state of all six models and the half-band filters; coefficients stay.
    void reset();
    // The chorus line, zeroed memory (dsp/zeroed.hpp); not for the audio thread.
    void visit_buffers(BufferVisitor& visit) { chorus_.visit_buffers(visit); }
    // The slot's tuple of the current settings snapshot; repeating a tuple changes nothing.
    void configure(const SlotSettings& settings);
    // In place; leaves the buffer bit-identical when disabled or empty.
    void process(float* samples, size_t n);
    void process(std::span<float> samples) { process(samples.data(), samples.size()); }

    // Rate of the Orange and Rodent models: doubled below 88.2 kHz.
    static float processing_rate(float sample_rate);

    Effect effect() const { return effect_; }
    bool enabled() const { return enabled_; }
    const PedalKnobs& knobs() const { return knobs_; }
    float sample_rate() const { return sample_rate_; }
    const GreenOd& green() const { return green_; }
    const OrangeDist& orange() const { return orange_; }
    const RodentFuzz& rodent() const { return rodent_; }
    const Comp& comp() const { return comp_; }
    const Chorus& chorus() const { return chorus_; }
    const Boost& boost() const { return boost_; }

    static constexpr float OVERSAMPLE_BELOW = 88200.0f;

private:
    void prepare_models(size_t max_block);
    // Configures only the selected model with the knobs.
    void apply_knobs(const PedalKnobs& knobs);
    template <class Model>
    bool run(Model& model, float* samples, size_t n);
    template <class Model>
    bool run_oversampled(Model& model, float* samples, size_t n);

    Effect effect_ = Effect::None;
    bool enabled_ = true;
    PedalKnobs knobs_{};
    float sample_rate_;
    GreenOd green_;
    OrangeDist orange_;
    RodentFuzz rodent_;
    Comp comp_;
    Chorus chorus_;
    Boost boost_;
    HalfBand halfband_;
};

}  // namespace dsp::pedals

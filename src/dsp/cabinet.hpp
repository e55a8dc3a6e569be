// Cabinet shape model: the recursive-filter half of the built-in cabinet. Per path a fixed
// chain of first- and second-order sections voiced from a speaker table, a microphone
// high-pass table and the tone knobs; the upper corner and the upper peaks follow a 10 ms
// envelope of the input so the speaker darkens when driven hard.
//
// The filters are designed at a base rate of 44.1 or 48 kHz. At 2, 4 or 8 times one of these
// the shape keeps R interleaved copies of the chain, each running on every R-th sample, so
// the voicing is identical at every rate. A CabinetShape is a plain fixed-size value.
//
// Threads: construction, configure() and prepare() off the audio thread or between
// blocks; step() per sample or process() per block on the audio thread (allocation-free;
// the level-dependent sections are redesigned at most once per 32 samples).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/cabinet_knobs.hpp"
#include "dsp/filters.hpp"

namespace dsp::cabinet {

// What configure() takes; the engine compares it field by field and reconfigures only on a
// difference.
struct ShapeSettings {
    uint32_t speaker_row = 0;       // 0..3, row of the speaker table
    uint32_t microphone_row = 0;    // 0..3, row of the microphone high-pass table
    float high_scale = 1.0f;        // multiplier of the level-dependent upper frequencies
    float low_scale = 1.0f;         // multiplier of the lower frequencies
    float resonance_offset = 0.0f;  // dB added to the gains of peaks 3 and 4
    float reference = 1.0717734f;   // twice the envelope level where the upper band starts to fall
    bool open_back = false;         // lowers the low-band frequencies by 5/7

    bool operator==(const ShapeSettings&) const = default;

    // The shape record of one path's knobs.
    static ShapeSettings from_knobs(const dsp::mapping::CabinetKnobs& knobs);
};

inline constexpr float SHAPE_REFERENCE = 1.0717734f;
inline constexpr uint32_t REFRESH_INTERVAL = 32;
inline constexpr uint32_t MAX_PHASES = 8;

// One copy of the chain, in processing order.
struct FilterSet {
    filters::FirstOrder p;  // low-pass (level-dependent)
    filters::Biquad a;      // peak 2 (level-dependent)
    filters::Biquad b;      // peak 3 (level-dependent)
    filters::Biquad c;      // peak 4 (level-dependent)
    filters::Biquad d;      // peak 5 (level-dependent)
    filters::FirstOrder q;  // speaker high-pass
    filters::Biquad e;      // peak 1
    filters::FirstOrder s;  // 50 Hz high-pass
    filters::FirstOrder h1; // first-order microphone high-pass
    filters::Biquad h2;     // Butterworth microphone high-pass
};

class CabinetShape {
public:
    explicit CabinetShape(float host_rate);

    // Level-independent coefficients from the settings; filter states are kept. The next
    // process() call redesigns the level-dependent sections.
    void configure(const ShapeSettings& settings);
    // Level-dependent sections for level factor g.
    void refresh_high(float g);
    // Clears envelope, phase, countdown, level factor and every filter state.
    void reset();
    // Follows a new host rate: moves to its base rate and phase count, configures the stored
    // settings there, resets. The shape is a fixed-size value: the maximum block asks nothing.
    void prepare(float host_rate, size_t max_block);

    float step(float x) {
        follow(x);
        FilterSet& f = sets_[phase_];
        phase_ = phase_ + 1 == phases_ ? 0 : phase_ + 1;
        return fixed_sections(f, level_sections(f, x));
    }
    // step() over n samples, from `in` to `out` (which may be the same memory), to the bit.
    void process(const float* in, float* out, size_t n);
    // One step of the level follower: a one-pole smoothing of |x|.
    static float follow_level(float envelope, float coefficient, float x) {
        return coefficient * envelope + (1.0f - coefficient) * (x < 0.0f ? -x : x);
    }

private:
    // Tests read the settings, the rates, the level factor and the filter sets through it.
    friend struct ShapeView;

    // The envelope takes x; every REFRESH_INTERVAL samples the level-dependent sections are
    // redesigned before x goes through them.
    void follow(float x) {
        envelope_ = follow_level(envelope_, envelope_coefficient_, x);
        if (countdown_ == 0) {
            update_level();
            countdown_ = REFRESH_INTERVAL;
        }
        --countdown_;
    }
    // The chain in two halves: the level-dependent sections, then the fixed ones.
    static float level_sections(FilterSet& f, float x) {
        float y = f.p.step(x);
        y = f.a.step(y);
        y = f.b.step(y);
        y = f.c.step(y);
        return f.d.step(y);
    }
    float fixed_sections(FilterSet& f, float y) const {
        y = f.q.step(y);
        y = f.e.step(y);
        y = f.s.step(y);
        y *= output_gain_;
        return final_order_ > 1 ? f.h2.step(y) : f.h1.step(y);
    }

    void set_rate(float host_rate);
    void update_level();

    ShapeSettings settings_;
    uint32_t phases_ = 1;
    uint32_t phase_ = 0;
    float envelope_coefficient_ = 0.0f;
    float envelope_ = 0.0f;
    uint32_t countdown_ = 0;
    std::array<FilterSet, MAX_PHASES> sets_{};
    float host_rate_ = 48000.0f;
    float base_rate_ = 48000.0f;
    float envelope_reference_ = 1.0f;
    float high_scale_ = 1.0f;
    float level_factor_ = 0.0f;
    float output_gain_ = 1.0f;
    uint8_t final_order_ = 1;
};

}  // namespace dsp::cabinet

// What a pedal slot receives each block: the selected model (numbered like the slot's Effect
// parameter), its Enabled switch and its four knobs as plain parameter values (0..10), plus
// the laws every model shares for turning knobs into gains.
//
// Knob sets compare with IEEE equality, so a NaN knob never equals anything and always counts
// as a change.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace dsp::pedals {

enum class Effect : uint8_t { None = 0, Green = 1, Orange = 2, Rodent = 3, Comp = 4, Chorus = 5, Boost = 6 };

inline constexpr int EFFECT_COUNT = 7;

struct PedalKnobs {
    std::array<float, 4> values{5.0f, 5.0f, 10.0f, 5.0f};
    float operator[](size_t i) const { return values[i]; }
    bool operator==(const PedalKnobs&) const = default;
};

// A slot's tuple from the settings snapshot, compared in the order effect, enabled, knobs.
struct SlotSettings {
    Effect effect = Effect::None;
    bool enabled = false;
    PedalKnobs knobs{};
    bool operator==(const SlotSettings&) const = default;
};

// The tuple of a slot whose Effect is 0: whatever its model parameters hold.
inline constexpr SlotSettings EMPTY_SLOT{Effect::None, false, PedalKnobs{{5.0f, 5.0f, 10.0f, 5.0f}}};

// Odd-symmetric soft clipper: the identity up to the knee kn, then a curve with slope 1 at the
// knee that approaches kn + 1/sl.
inline float soft_clip(float u, float kn, float sl) {
    const float a = std::fabs(u);
    if (a <= kn) return u;
    return std::copysign(kn + (a - kn) / (1.0f + sl * (a - kn)), u);
}

inline float unit_knob(float knob) { return std::min(std::max(knob / 10.0f, 0.0f), 1.0f); }

// Output level of the three drive models: -35 dB at Out 0 up to 0 dB at Out 10.
inline float drive_level(float out) {
    const float o = std::max(out / 10.0f, 0.0f);
    return o > 1.0f ? 1.0f : std::pow(10.0f, (o - 1.0f) * 35.0f / 20.0f);
}

// Output level of the compressor, chorus and boost: -17.5 dB at Out 0, 0 dB at 5, +17.5 dB at 10.
inline float effect_level(float out) {
    return std::pow(10.0f, (unit_knob(out) - 0.5f) * 35.0f / 20.0f);
}

// The dry/wet blend and output level every model ends with.
inline float mix_out(float x, float wet, float mix, float level) {
    return ((1.0f - mix) * x + mix * wet) * level;
}

}  // namespace dsp::pedals

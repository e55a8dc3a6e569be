// Synthetic signals the verification cases feed to the editor's displays: a decaying 1 kHz
// tone for the meters and the scope, and two plucked low-E strings for the tuner (one that
// settles after each pluck, one that drifts into tune). All at 48 kHz, computed in f32 the
// same way on every machine, so the images they lead to are reproducible.
#pragma once

#include <vector>

namespace verification {

inline constexpr double SIGNAL_RATE = 48000.0;

// 192,000 samples (4 s): a 1 kHz tone that restarts every 0.4 s and decays at `decay` per
// second, scaled by `amplitude`.
std::vector<float> decaying_tone(float decay, float amplitude);
// 165,600 samples (3.45 s): plucks at 0.2 s (-12 cents) and 2.6 s (-7 cents), each
// settling from 12 cents sharp.
std::vector<float> settling_pluck();
// 187,200 samples (3.9 s): one pluck at 0.2 s (-15 cents) that drifts to +0.4 cents
// between 1.3 s and 2.4 s.
std::vector<float> in_tune_pluck();

}  // namespace verification

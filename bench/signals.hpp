// Shared by the benchmarks: a guitar-like test signal. (The floating-point mode the engine
// runs its blocks in is dsp::FlushDenormals: the engine and the calibration rig hold it
// themselves, a benchmark that drives blocks directly holds one around them.)
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace bench_signals {

// Decaying 110 Hz + 330 Hz partials re-plucked every half second.
inline std::vector<float> guitar_like(size_t frames, double rate) {
    std::vector<float> x(frames);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        x[i] = float(0.3 * std::exp(-3.0 * std::fmod(t, 0.5)) *
                     (std::sin(2 * M_PI * 110.0 * t) + 0.5 * std::sin(2 * M_PI * 330.0 * t)));
    }
    return x;
}

}  // namespace bench_signals

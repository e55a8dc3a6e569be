// The engine's measuring for the telemetry record: peak meters that hold and decay (to 1/e
// in 0.3 s of audio, snapping to 0 below 0.001) and a scope that makes one point of four
// display-compressed values (input low/high, output low/high) per 10 ms of audio. Peaks
// widen a point at once and narrow with a release of about 20 points.
//
// One window per processing piece: open(), then measure() over the piece's samples, then
// close(). Everything is allocation-free and runs on the audio thread; reset() (engine
// reset) returns the measuring state to zero while the record keeps its ring position.
#pragma once

#include <array>
#include <cstdint>

#include "telemetry.hpp"

namespace engine {

// Scope gain of the input trace and the neutral part of the output trace's scale.
inline constexpr float SCOPE_INPUT_SCALE = 1.3335215f;

// The output scale at construction and after a reset: 1.3335215 / 10^(1.5/20).
float initial_scope_scale();
// C_ref: the calibration's output correction for the reference voicing that the scope's
// output trace is scaled to. Computed once, off the audio thread.
float reference_correction();
// S = C_ref x 1.3335215 / C_amp / 10^((output - 4 + 5.5) / 20) for the Output level in dB
// and the output correction C_amp of path 0's 1x amplifier.
float scope_scale(float output_db, float amp_correction, float reference);

struct Metering {
    // Per window.
    std::array<float, 2> input_peak{};
    std::array<float, 2> output_peak{};
    uint64_t measured = 0;
    // Per scope interval; carries over between windows.
    uint64_t interval = 0;
    float input_low = 0.0f, input_high = 0.0f, output_low = 0.0f, output_high = 0.0f;
    telemetry::ScopePoint previous{};
    std::array<float, telemetry::METERS> meters{};
    float scale = initial_scope_scale();

    // n frames: the input trace values x (non-finite count as 0), the two input meter lanes
    // and the output pairs; makes a point whenever an interval completes. The same numbers
    // as frame() one at a time, a stretch of an interval at a time.
    struct Frames {
        const float *x, *lane0, *lane1, *left, *right;
    };
    void measure(const Frames& f, size_t n, double rate, telemetry::Telemetry& t);

    void reset();
    void open(telemetry::Telemetry& t);
    // measure() of one frame.
    void frame(float x, float lane0, float lane1, float left, float right, double rate, telemetry::Telemetry& t) {
        measure({&x, &lane0, &lane1, &left, &right}, 1, rate, t);
    }
    void close(double rate, telemetry::Telemetry& t);

private:
    void make_point(telemetry::Telemetry& t);
};

}  // namespace engine

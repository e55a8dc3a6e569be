/*
 * Turns each window of samples into decaying peak meters and a stream of compressed scope points.
 * measure() cuts the frames at interval boundaries, lets Extremes scan each stretch, and writes
 * the results back before make_point() reads them. Peaks and the frame count belong to one window
 * and are cleared by open(), while the interval's count, lows and highs carry over, so one point
 * can span several windows. close() relies on the count gathered since open() to decide how far
 * the meters have decayed.
 */
#include "engine/metering.hpp"

#include "dsp/amp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/calibration.hpp"
#include "dsp/mapping.hpp"

namespace engine {

namespace {

constexpr float METER_FLOOR = 0.001f;
constexpr float POINT_FLOOR = 0.001f;
constexpr float KEEP = 0.9499516f;
constexpr float TAKE = 0.05004841f;

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

// Lifts quiet signals for display and keeps the sign: 1.0 becomes 0.9, and 0.01 becomes about
// 0.14.
float compress(float v) { return std::copysign(0.9f * std::pow(std::fabs(v), 0.4f), v); }

}  // namespace

float reference_correction() {
    // The reference voicing is the amplifier's initial one.
    const auto k = dsp::amp::Amp::initial_knobs();
    const auto v = dsp::mapping::AmpVoicing::from_knobs(k);
    return dsp::calibration_data::CALIBRATED.output_correction(v.drive, v.grit, v.stages, v.power);
}

namespace {

// Frames per scope point: 480 at 48,000 Hz, 441 at 44,100 Hz. A tiny or NaN rate gives 1, so an
// interval can always complete.
size_t interval_length(double rate) {
    const double i = std::round(rate * 0.01);
    return i >= 1.0 ? static_cast<size_t>(i) : 1;
}

}  // namespace

// Equals scope_scale() at Output 0 dB with the amplifier correction equal to the reference, since
// 0 - 4 + 5.5 = 1.5.
float initial_scope_scale() { return SCOPE_INPUT_SCALE / std::pow(10.0f, 1.5f / 20.0f); }

// The scale falls as Output rises: 6 dB more roughly halves it.
float scope_scale(float output_db, float amp_correction, float reference) {
    return reference * SCOPE_INPUT_SCALE / amp_correction / std::pow(10.0f, (output_db - 4.0f + 5.5f) / 20.0f);
}

void Metering::reset() {
    const float s = initial_scope_scale();
    *this = Metering{};
    scale = s;
}

// The interval count and its lows and highs are left alone here, because clearing them would cut
// short a point begun in the previous window.
void Metering::open(telemetry::Telemetry& t) {
    input_peak = {};
    output_peak = {};
    measured = 0;
    t.open_window();
}

namespace {

using V4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

// Copies bytes because a stretch may start at any frame, so the pointer need not be aligned to 16
// bytes.
V4 load(const float* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
// Lanes whose exponent bits are all set (infinities, NaNs) become 0.
V4 finite_or_zero(V4 x) {
    // The lane comparison yields all ones for a finite lane and zero otherwise, so the AND keeps
    // or clears the whole value without a branch.
    const I4 bits = (I4)x;
    return (V4)(bits & ((bits & 0x7F800000) != 0x7F800000));
}
V4 magnitude(V4 x) {
    return (V4)((I4)x & 0x7FFFFFFF);
}
V4 lanes_max(V4 a, V4 b) { return a > b ? a : b; }
V4 lanes_min(V4 a, V4 b) { return a < b ? a : b; }
V4 splat(float x) { return V4{x, x, x, x}; }

// Running extremes of a stretch of frames.
struct Extremes {
    // Seeded from the running values in Metering, so a stretch continues the window's peaks and
    // the interval's lows and highs.
    float peak_in0, peak_in1, peak_out0, peak_out1;
    float in_low, in_high, out_low, out_high;

    void frame(const Metering::Frames& f, size_t k) {
        const float x = finite_or_zero(f.x[k]);
        peak_in0 = std::max(peak_in0, std::fabs(finite_or_zero(f.lane0[k])));
        peak_in1 = std::max(peak_in1, std::fabs(finite_or_zero(f.lane1[k])));
        in_low = std::min(in_low, x);
        in_high = std::max(in_high, x);
        const float left = finite_or_zero(f.left[k]), right = finite_or_zero(f.right[k]);
        peak_out0 = std::max(peak_out0, std::fabs(left));
        peak_out1 = std::max(peak_out1, std::fabs(right));
        const float m = (left + right) / 2.0f;
        out_low = std::min(out_low, m);
        out_high = std::max(out_high, m);
    }

    // Frames [k, end), four at a time in vector lanes. Only the order of the comparisons
    // differs from frame(): the extremes are the same values (at most the sign of a zero
    // low or high differs, which the scope's point drops), and the mean is computed per frame.
    void frames(const Metering::Frames& f, size_t k, size_t end) {
        if (end - k >= 4) {
            // Each lane starts from the running value, so folding the lanes together afterwards
            // cannot lose an earlier extreme.
            V4 pi0 = splat(peak_in0), pi1 = splat(peak_in1), po0 = splat(peak_out0), po1 = splat(peak_out1);
            V4 il = splat(in_low), ih = splat(in_high), ol = splat(out_low), oh = splat(out_high);
            for (; k + 4 <= end; k += 4) {
                const V4 x = finite_or_zero(load(f.x + k));
                pi0 = lanes_max(pi0, magnitude(finite_or_zero(load(f.lane0 + k))));
                pi1 = lanes_max(pi1, magnitude(finite_or_zero(load(f.lane1 + k))));
                il = lanes_min(il, x);
                ih = lanes_max(ih, x);
                const V4 left = finite_or_zero(load(f.left + k)), right = finite_or_zero(load(f.right + k));
                po0 = lanes_max(po0, magnitude(left));
                po1 = lanes_max(po1, magnitude(right));
                const V4 m = (left + right) / 2.0f;
                ol = lanes_min(ol, m);
                oh = lanes_max(oh, m);
            }
            for (int l = 0; l < 4; ++l) {
                peak_in0 = std::max(peak_in0, pi0[l]), peak_in1 = std::max(peak_in1, pi1[l]);
                peak_out0 = std::max(peak_out0, po0[l]), peak_out1 = std::max(peak_out1, po1[l]);
                in_low = std::min(in_low, il[l]), in_high = std::max(in_high, ih[l]);
                out_low = std::min(out_low, ol[l]), out_high = std::max(out_high, oh[l]);
            }
        }
        // Takes the remainder, or the whole stretch when it is shorter than four frames: 10 frames
        // are two vector steps and two single ones.
        for (; k < end; ++k) frame(f, k);
    }
};

}  // namespace

void Metering::measure(const Frames& f, size_t n, double rate, telemetry::Telemetry& t) {
    const size_t length = interval_length(rate);
    // With 470 of 480 frames gathered and 64 arriving, the first stretch is 10 and completes a
    // point, and the second is 54. If a lower rate has made the carried count reach or exceed the
    // length, a stretch of one frame completes the point and avoids an unsigned underflow.
    for (size_t i = 0; i < n;) {
        // The frames up to the end of the current interval, then a point if it is complete.
        const size_t stretch = interval < length ? std::min(n - i, length - interval) : 1;
        Extremes e{input_peak[0], input_peak[1], output_peak[0], output_peak[1],
                   input_low,     input_high,     output_low,     output_high};
        // Without this restart the previous interval's low and high would stay in the running
        // extremes and the trace could only widen.
        if (interval == 0) {
            // The interval's first frame starts its extremes.
            e.in_low = e.in_high = finite_or_zero(f.x[i]);
            const float left = finite_or_zero(f.left[i]), right = finite_or_zero(f.right[i]);
            e.out_low = e.out_high = (left + right) / 2.0f;
        }
        e.frames(f, i, i + stretch);
        input_peak = {e.peak_in0, e.peak_in1};
        output_peak = {e.peak_out0, e.peak_out1};
        input_low = e.in_low, input_high = e.in_high, output_low = e.out_low, output_high = e.out_high;
        measured += stretch;
        interval += stretch;
        i += stretch;
        if (interval >= length) make_point(t);
    }
}

void Metering::make_point(telemetry::Telemetry& t) {
    // Even places hold lows and odd ones highs, which the loop below uses to pick the direction
    // that counts as widening.
    const std::array<float, 4> v = {compress(input_low * SCOPE_INPUT_SCALE), compress(input_high * SCOPE_INPUT_SCALE),
                                     compress(output_low * scale), compress(output_high * scale)};
    const std::array<float, 4> p = {previous.input_low, previous.input_high, previous.output_low,
                                    previous.output_high};
    std::array<float, 4> r{};
    for (size_t c = 0; c < 4; ++c) {
        const bool low = c % 2 == 0;
        const bool jump = low ? v[c] < p[c] : v[c] > p[c];
        // Smoothing works on the compressed values: a high of 0.9 followed by silence goes to
        // about 0.855 in one point.
        r[c] = jump ? v[c] : p[c] * KEEP + v[c] * TAKE;
        if (std::fabs(r[c]) < POINT_FLOOR) r[c] = 0.0f;
    }
    // The smoothed and floored values are what the next point starts from, so a fading trace
    // reaches exactly 0.
    previous = {r[0], r[1], r[2], r[3]};
    t.write_point(previous);
    interval = 0;
}

void Metering::close(double rate, telemetry::Telemetry& t) {
    // At 48,000 Hz a window of 480 frames keeps about 97% of a meter, and 14,400 frames keep 1/e.
    // Using the measured count makes the decay independent of how the audio is split into windows.
    const float d = std::exp(-static_cast<float>(measured) / (0.3f * static_cast<float>(rate)));
    const std::array<float, 4> peaks = {input_peak[0], input_peak[1], output_peak[0], output_peak[1]};
    for (size_t i = 0; i < telemetry::METERS; ++i) {
        const float decayed = meters[i] * d;
        float m = std::max(peaks[i], decayed);
        // A NaN product, such as from 0 frames at rate 0, must not be stored, or it would carry
        // into later windows.
        if (std::isnan(decayed)) m = peaks[i];
        meters[i] = m < METER_FLOOR ? 0.0f : m;
    }
    t.write_meters(meters);
    t.close_window();
}

}  // namespace engine

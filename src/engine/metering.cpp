#include "engine/metering.hpp"

#include "dsp/amp.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/calibration.hpp"
#include "dsp/mapping.hpp"

namespace engine {

namespace {

constexpr float METER_FLOOR = 0.001f;
constexpr float POINT_FLOOR = 0.001f;
constexpr float KEEP = 0.9499516f;
constexpr float TAKE = 0.05004841f;

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

float compress(float v) { return std::copysign(0.9f * std::pow(std::fabs(v), 0.4f), v); }

}  // namespace

float reference_correction() {
    // The reference voicing is the amplifier's initial one.
    const auto k = dsp::amp::Amp::initial_knobs();
    const auto v = dsp::mapping::AmpVoicing::from_knobs(k);
    return dsp::calibration_data::CALIBRATED.output_correction(v.drive, v.grit, v.stages, v.power);
}

namespace {

size_t interval_length(double rate) {
    const double i = std::round(rate * 0.01);
    return i >= 1.0 ? static_cast<size_t>(i) : 1;
}

}  // namespace

float initial_scope_scale() { return SCOPE_INPUT_SCALE / std::pow(10.0f, 1.5f / 20.0f); }

float scope_scale(float output_db, float amp_correction, float reference) {
    return reference * SCOPE_INPUT_SCALE / amp_correction / std::pow(10.0f, (output_db - 4.0f + 5.5f) / 20.0f);
}

void Metering::reset() {
    const float s = initial_scope_scale();
    *this = Metering{};
    scale = s;
}

void Metering::open(telemetry::Telemetry& t) {
    input_peak = {};
    output_peak = {};
    measured = 0;
    t.open_window();
}

void Metering::measure(const Frames& f, size_t n, double rate, telemetry::Telemetry& t) {
    const size_t length = interval_length(rate);
    for (size_t i = 0; i < n;) {
        // The frames up to the end of the current interval: the running extremes of this
        // stretch, then a point if the interval is complete.
        const size_t stretch = interval < length ? std::min(n - i, length - interval) : 1;
        float peak_in0 = input_peak[0], peak_in1 = input_peak[1];
        float peak_out0 = output_peak[0], peak_out1 = output_peak[1];
        float in_low = input_low, in_high = input_high, out_low = output_low, out_high = output_high;
        size_t k = i;
        if (interval == 0) {
            // The interval's first frame starts its extremes.
            in_low = in_high = finite_or_zero(f.x[k]);
            const float left = finite_or_zero(f.left[k]), right = finite_or_zero(f.right[k]);
            out_low = out_high = (left + right) / 2.0f;
        }
        for (; k < i + stretch; ++k) {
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
        input_peak = {peak_in0, peak_in1};
        output_peak = {peak_out0, peak_out1};
        input_low = in_low, input_high = in_high, output_low = out_low, output_high = out_high;
        measured += stretch;
        interval += stretch;
        i += stretch;
        if (interval >= length) make_point(t);
    }
}

void Metering::make_point(telemetry::Telemetry& t) {
    const std::array<float, 4> v = {compress(input_low * SCOPE_INPUT_SCALE), compress(input_high * SCOPE_INPUT_SCALE),
                                     compress(output_low * scale), compress(output_high * scale)};
    const std::array<float, 4> p = {previous.input_low, previous.input_high, previous.output_low,
                                    previous.output_high};
    std::array<float, 4> r{};
    for (size_t c = 0; c < 4; ++c) {
        const bool low = c % 2 == 0;
        const bool jump = low ? v[c] < p[c] : v[c] > p[c];
        r[c] = jump ? v[c] : p[c] * KEEP + v[c] * TAKE;
        if (std::fabs(r[c]) < POINT_FLOOR) r[c] = 0.0f;
    }
    previous = {r[0], r[1], r[2], r[3]};
    t.write_point(previous);
    interval = 0;
}

void Metering::close(double rate, telemetry::Telemetry& t) {
    const float d = std::exp(-static_cast<float>(measured) / (0.3f * static_cast<float>(rate)));
    const std::array<float, 4> peaks = {input_peak[0], input_peak[1], output_peak[0], output_peak[1]};
    for (size_t i = 0; i < telemetry::METERS; ++i) {
        const float decayed = meters[i] * d;
        float m = std::max(peaks[i], decayed);
        if (std::isnan(decayed)) m = peaks[i];
        meters[i] = m < METER_FLOOR ? 0.0f : m;
    }
    t.write_meters(meters);
    t.close_window();
}

}  // namespace engine

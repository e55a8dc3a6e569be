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

void Metering::input(float x, float lane0, float lane1) {
    x = finite_or_zero(x);
    input_peak[0] = std::max(input_peak[0], std::fabs(finite_or_zero(lane0)));
    input_peak[1] = std::max(input_peak[1], std::fabs(finite_or_zero(lane1)));
    if (interval == 0) {
        input_low = input_high = x;
    } else {
        input_low = std::min(input_low, x);
        input_high = std::max(input_high, x);
    }
}

void Metering::output(float left, float right, double rate, telemetry::Telemetry& t) {
    ++measured;
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    output_peak[0] = std::max(output_peak[0], std::fabs(left));
    output_peak[1] = std::max(output_peak[1], std::fabs(right));
    const float m = (left + right) / 2.0f;
    if (interval == 0) {
        output_low = output_high = m;
    } else {
        output_low = std::min(output_low, m);
        output_high = std::max(output_high, m);
    }
    ++interval;
    if (interval < interval_length(rate)) return;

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

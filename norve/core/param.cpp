/*
 * Converts between plain and normalized values and stores plain values in the parameter cells. A
 * normalized value passes through denormalize and then set_plain, which applies the cell's own
 * rules again. The float and choice constructors check once that the range is of the right kind
 * and call fail otherwise, so their set_plain can fetch it with std::get.
 */
#include "norve/core/param.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "norve/core/fail.hpp"

namespace norve_core {

double range_min(const Range& range) {
    return std::visit([](const auto& r) { return static_cast<double>(r.min); }, range);
}

double range_max(const Range& range) {
    return std::visit([](const auto& r) { return static_cast<double>(r.max); }, range);
}

int64_t round_saturating(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);  // half away from zero
    // 2^63 is the first double past the signed range; anything from there on saturates.
    if (rounded >= 9223372036854775808.0) return INT64_MAX;
    // -2^63 is itself a valid int64_t, so this test is strict, unlike the upper one. Casting a
    // double outside the range would be undefined behaviour.
    if (rounded < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(rounded);
}

double normalize(const Range& range, double plain) {
    if (std::isnan(plain)) return 0.0;
    const double lo = range_min(range);
    const double hi = range_max(range);
    // Equal ends would divide by zero, and the NaN from 0/0 would pass through clamp.
    if (lo == hi) return 0.0;
    // In a range of -60..12, a plain value of -24 gives 36 / 72 = 0.5.
    return std::clamp((plain - lo) / (hi - lo), 0.0, 1.0);
}

double denormalize(const Range& range, double normalized) {
    // NaN needs its own test, because clamp compares false both ways and would return it
    // unchanged.
    const double n = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    const double lo = range_min(range);
    const double hi = range_max(range);
    const double plain = lo + n * (hi - lo);
    // In an integer range of 0..3, 0.5 gives 1.5, which rounds to 2.
    if (std::holds_alternative<IntRange>(range)) return static_cast<double>(round_saturating(plain));
    return plain;
}

const char* unit_text(Unit unit) { return unit == Unit::Decibel ? "dB" : ""; }

int64_t step_count(const ParamInfo& info) {
    switch (info.display) {
        case DisplayKind::Float: return 0;
        case DisplayKind::Switch: return 1;
        // Counts the steps between values, not the values: 0..3 has four values and gives 3.
        case DisplayKind::Integer: return static_cast<int64_t>(range_max(info.range) - range_min(info.range));
    }
    return 0;
}

std::string format_plain(const ParamInfo& info, double value) {
    switch (info.display) {
        case DisplayKind::Switch: return value > 0.5 ? "On" : "Off";
        case DisplayKind::Integer: return fmt::format("{}", round_saturating(value));
        case DisplayKind::Float:
            if (info.unit == Unit::Decibel) return fmt::format("{:.1f} dB", value);
            return fmt::format("{:.2f}", value);
    }
    return {};
}

// The argument has been moved from by the time value_ is initialised, so the default is read from
// the stored record through this->info().
FloatParam::FloatParam(ParamInfo info) : Param(std::move(info)), value_(this->info().default_value) {
    const auto* range = std::get_if<LinearRange>(&this->info().range);
    // The negated comparison also refuses a NaN bound, which min > max would let through.
    if (!range || !(range->min <= range->max)) fail(fmt::format("float parameter '{}' needs a linear range with min <= max", this->info().name));
    smoother_.snap(this->info().default_value);
}

void FloatParam::set_plain(double value) {
    // Infinities are dropped too rather than clamped to an end, so the cell keeps its previous
    // value.
    if (!std::isfinite(value)) return;
    const auto& range = std::get<LinearRange>(info().range);
    value_.store(std::clamp(value, range.min, range.max), std::memory_order_relaxed);
}

BoolParam::BoolParam(ParamInfo info) : Param(std::move(info)), value_(this->info().default_value > 0.5) {
    const double d = this->info().default_value;
    // NaN differs from both numbers and is therefore refused.
    if (d != 0.0 && d != 1.0) fail(fmt::format("switch parameter '{}' needs a default of 0 or 1", this->info().name));
}

IntParam::IntParam(ParamInfo info) : Param(std::move(info)), value_(0) {
    const auto* range = std::get_if<IntRange>(&this->info().range);
    const double d = this->info().default_value;
    // The null test comes first because the later terms read the range. A NaN default fails the
    // comparison with its own floor.
    if (!range || range->min > range->max || d != std::floor(d) || d < double(range->min) || d > double(range->max))
        fail(fmt::format("choice parameter '{}' needs an integer default inside its range", this->info().name));
    value_.store(static_cast<int64_t>(d), std::memory_order_relaxed);
}

void IntParam::set_plain(double value) {
    const auto& range = std::get<IntRange>(info().range);
    // Rounding comes before clamping, so NaN becomes 0 and then the nearest allowed value: in a
    // range of 1..5 it stores 1.
    value_.store(std::clamp(round_saturating(value), range.min, range.max), std::memory_order_relaxed);
}

}  // namespace norve_core

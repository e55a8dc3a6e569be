/*
 * Reads gain corrections from tables measured over knob positions. Each coordinate is limited to
 * its axis and split into two neighbouring indices and a fraction, and values are blended as
 * logarithms, so interpolation follows ratios rather than differences.
 */
#include "dsp/calibration.hpp"

#include <cmath>

namespace dsp::calibration {

Axis::Position Axis::position(float x) const {
    const float last = float(count - 1);
    float p = (x - min) / ((max - min) / last);
    // Both comparisons are written so that a NaN falls to the first bound: an undefined
    // coordinate reads the axis start instead of an undefined index.
    p = p > 0.0f ? p : 0.0f;
    p = p < last ? p : last;
    // With 11 points from 0 to 10, x = 3.25 gives indices 3 and 4 and fraction 0.25. On a grid
    // point both indices agree, which keeps the last point in range.
    const size_t i0 = size_t(std::floor(p));
    const size_t i1 = size_t(std::ceil(p));
    return {i0, i1, p - float(i0)};
}

float lookup2(std::span<const float> table, const Axis& axis_a, const Axis& axis_b, float a, float b) {
    const Axis::Position pa = axis_a.position(a);
    const Axis::Position pb = axis_b.position(b);
    const size_t nb = size_t(axis_b.count);
    // Rows follow axis_a. Entries must be above zero for the logarithm; halfway between 1 and 4
    // the result is 2, not 2.5.
    auto at = [&](size_t r, size_t c) { return std::log(table[r * nb + c]); };
    const float row0 = (1.0f - pb.f) * at(pa.i0, pb.i0) + pb.f * at(pa.i0, pb.i1);
    const float row1 = (1.0f - pb.f) * at(pa.i1, pb.i0) + pb.f * at(pa.i1, pb.i1);
    return std::exp((1.0f - pa.f) * row0 + pa.f * row1);
}

float Calibration::preamp(float model_value, float drive_value) const {
    return lookup2(preamp_level, model, level_drive, model_value, drive_value);
}

float Calibration::output_correction(float drive_value, float grit_value, float stages_value,
                                     float power_value) const {
    const float fp = lookup2(drive_power, drive, power, drive_value, power_value);
    const float fg = lookup2(drive_grit, drive, grit, drive_value, grit_value);
    const float fs = lookup2(drive_stages, drive, stages, drive_value, stages_value);
    float result = fs * (fg * fp);
    // Exactly 5 stays without this extra factor, which is interpolated along the drive axis alone.
    if (stages_value > 5.0f) {
        const Axis::Position pd = drive.position(drive_value);
        result *= std::exp(std::log(drive_cold[pd.i0]) * (1.0f - pd.f) +
                           std::log(drive_cold[pd.i1]) * pd.f);
    }
    return result;
}

}  // namespace dsp::calibration

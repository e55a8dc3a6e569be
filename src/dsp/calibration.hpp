// Output-level calibration: tables measured offline that keep the amplifier's loudness roughly
// constant while drive, grit, stage count, power drive and the tone-stack circuit move. A
// preamp level scales the feed of the power stage; an output correction scales the amplifier's
// output. Tables hold positive values and are interpolated bilinearly in the log domain, so
// halfway between two grid points gives their geometric mean. Coordinates beyond an axis clamp
// to its ends (a NaN coordinate counts as the axis start).
//
// The compiled-in table is dsp::calibration_data::CALIBRATED, written by the calibrate tool
// (calibration_data.cpp). Lookups are pure and allocation-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace dsp::calibration {

// count grid points from min to max; point i lies at min + i (max - min) / (count - 1).
struct Axis {
    uint64_t count;
    float min;
    float max;

    constexpr Axis(float min_value, float max_value, uint64_t points)
        : count(points), min(min_value), max(max_value) {}
    bool operator==(const Axis&) const = default;

    // Interpolation position: neighbours i0, i1 and the fraction f towards i1.
    struct Position {
        size_t i0, i1;
        float f;
    };
    Position position(float x) const;
};

struct Calibration {
    Axis drive;         // drive coordinate, rows of the four output tables
    Axis level_drive;   // drive coordinate, columns of preamp_level
    Axis model;         // tone-stack circuit, rows of preamp_level
    Axis grit;
    Axis stages;        // the Stage knob itself
    Axis power;         // power-drive coordinate
    std::array<float, 123> preamp_level;  // model x level_drive
    std::array<float, 451> drive_grit;    // drive x grit, carries the absolute level
    std::array<float, 205> drive_stages;  // drive x stages, 1 at Stage 2
    std::array<float, 533> drive_power;   // drive x power, 1 at power point 6
    std::array<float, 41> drive_cold;     // drive, applied above Stage 5

    bool operator==(const Calibration&) const = default;

    float preamp(float model_value, float drive_value) const;
    float output_correction(float drive_value, float grit_value, float stages_value,
                            float power_value) const;
};

// Log-domain bilinear lookup in a table of axis_a rows by axis_b columns.
float lookup2(std::span<const float> table, const Axis& axis_a, const Axis& axis_b, float a, float b);

}  // namespace dsp::calibration

namespace dsp::calibration_data {
extern const dsp::calibration::Calibration CALIBRATED;
}

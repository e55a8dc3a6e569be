// What the calibration commands measure and write: the knob grids of the five calibration
// tables, the two per-cell measurements (the preamp feed against release 1.3.0's, and the
// strike loudness of the full amplifier with its model cabinet against fixed targets), the range
// report, and the text of the generated table source. Pure functions except the sweeps, which
// render on worker threads through calibrate::parallel.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calibrate/recordings.hpp"
#include "calibrate/rig.hpp"
#include "dsp/calibration.hpp"

namespace calibrate {

// BASE_KNOBS with Sag off: the setting every output table is measured relative to.
inline constexpr dsp::mapping::AmpKnobs NEUTRAL_KNOBS{3.5f, 5.0f, 5.0f, 2.0f, 5.0f, 5.0f, 5.0f,
                                                       0.0f, 5.0f, 5.0f, 5.0f, 5.0f, 1.0f};

// Strike loudness (LUFS) the output tables aim for, single coil and humbucker as
// load_output_recordings returns them.
inline constexpr std::array<double, 2> STRIKE_TARGETS = {-12.063543201198438, -13.694729175879766};

// Standard axes and every table entry 1.0: no correction at all.
dsp::calibration::Calibration neutral_calibration();

// The four output tables in the order they are measured.
enum class OutputTable { Grit, Stages, Power, Cold };
inline constexpr OutputTable OUTPUT_TABLES[] = {OutputTable::Grit, OutputTable::Stages, OutputTable::Power,
                                                OutputTable::Cold};
std::string_view output_label(OutputTable table);  // "output over drive and grit", ...
std::span<float> output_entries(dsp::calibration::Calibration& calibration, OutputTable table);
// The table's knob cells, indexed like its entries, from the calibration's axes.
std::vector<dsp::mapping::AmpKnobs> output_cells(const dsp::calibration::Calibration& calibration, OutputTable table);

// A preamp-level cell with the feed release 1.3.0 gave it.
struct TargetCell {
    dsp::mapping::AmpKnobs knobs;
    float target;
};

// The preamp-level correction of each cell, measured with rigs built from `calibration`.
std::variant<std::vector<float>, std::string> sweep(const Recordings& recordings,
                                                    const dsp::calibration::Calibration& calibration);
// The output gain of each cell, measured with rigs built from `calibration`.
std::variant<std::vector<float>, std::string> output_sweep(const Recordings& recordings,
                                                           const dsp::calibration::Calibration& calibration,
                                                           std::span<const dsp::mapping::AmpKnobs> cells);

// The gain that moves the mean strike error over both recordings to zero.
float strike_gain(const std::array<double, 2>& strikes);
// The strike loudness of the full chain for each recording.
std::array<double, 2> strikes(Rig& rig, std::span<const Clip> clips, const dsp::mapping::AmpKnobs& knobs);

// Five lines "preamp level {lo} to {hi} dB" ... in dB with sign and one decimal.
std::string summary(const dsp::calibration::Calibration& calibration);

// The source file that defines dsp::calibration_data::CALIBRATED.
std::string source(const dsp::calibration::Calibration& calibration);

}  // namespace calibrate

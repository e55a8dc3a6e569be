// The three calibration commands. calibrate measures all five calibration tables on the
// audition recordings and rewrites src/dsp/calibration_data.cpp below the project root;
// calibrate-output keeps the compiled-in axes and preamp levels and measures the four output
// tables again; attack-levels renders a grid of preamp and power drive with the compiled-in
// table and reports each setting's strike loudness against the neutral setting. Progress and
// results go to `out`; an error is the returned text.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "dsp/calibration.hpp"

namespace calibrate {

std::optional<std::string> run(const std::filesystem::path& root, std::ostream& out);
std::optional<std::string> run_output(const std::filesystem::path& root, std::ostream& out);
std::optional<std::string> attack_levels(const std::filesystem::path& root, const std::filesystem::path& directory,
                                         std::ostream& out);

// Replaces the table source below the root (written to a sibling, then renamed over it, so a
// failed write leaves the old table whole). On failure the generated text goes to `out`
// first, so minutes of measurement are not lost with it.
std::optional<std::string> write_source(const std::filesystem::path& root,
                                        const dsp::calibration::Calibration& calibration, std::ostream& out);

}  // namespace calibrate

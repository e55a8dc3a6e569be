/*
 * Measures the amp's calibration tables from recordings and writes them out as source text. A full
 * run starts from neutral tables, fills the preamp levels and then measures the output tables on
 * top of them; the output-only run keeps the built-in preamp levels and repeats just the second
 * part. The attack report changes no table: it renders a grid of drive settings to WAV files and
 * prints their strike levels. Progress goes to the given stream, and each command returns an error
 * text, or nothing on success.
 */
#include "calibrate/commands.hpp"

#include <fmt/format.h>
#include <ostream>

#include "calibrate/parallel.hpp"
#include "calibrate/tables.hpp"
#include "commands/number_text.hpp"
#include "levels/measure.hpp"
#include "levels/preset_levels.hpp"
#include "norve/utils/files.hpp"
#include "commands/render.hpp"

namespace calibrate {

namespace {

namespace fs = std::filesystem;
using dsp::calibration::Calibration;

constexpr float ATTACK_PREAMP[] = {0.0f, 2.0f, 3.5f, 5.0f, 7.0f, 10.0f};
constexpr float ATTACK_POWER[] = {0.0f, 2.0f, 5.0f, 10.0f};

// Null means success. The pointer leads into the variant, so callers copy the text out before the
// variant goes away.
template <class T>
const std::string* error_of(const std::variant<T, std::string>& v) {
    return std::get_if<std::string>(&v);
}

// Measures the four output tables in order, each with the tables before it in place, scales
// drive_grit so that the neutral setting meets the targets exactly, reports and writes.
std::optional<std::string> measure_outputs(const fs::path& root, Calibration calibration,
                                           const Recordings& recordings, std::ostream& out) {
    // All the tables are reset before the first sweep; otherwise, in an output-only run, built-in
    // values of a table measured later would still act on an earlier sweep.
    for (OutputTable table : OUTPUT_TABLES) std::ranges::fill(output_entries(calibration, table), 1.0f);
    for (OutputTable table : OUTPUT_TABLES) {
        out << fmt::format("measuring {}\n", output_label(table));
        out.flush();
        const auto cells = output_cells(calibration, table);
        auto measured = output_sweep(recordings, calibration, cells);
        if (auto* error = error_of(measured)) return *error;
        // The table must have room for one value per measured cell, as the copy takes its length
        // from the measurement.
        std::ranges::copy(std::get<std::vector<float>>(measured), output_entries(calibration, table).begin());
    }
    // Every output correction includes a drive_grit lookup, so this one factor moves them all.
    auto reference = output_sweep(recordings, calibration, std::span(&NEUTRAL_KNOBS, 1));
    if (auto* error = error_of(reference)) return *error;
    // One cell was swept, so there is one factor. With r = 1.05 an entry of 0.8 becomes 0.84, and
    // the ratios between entries stay as measured.
    const float r = std::get<std::vector<float>>(reference)[0];
    for (float& v : calibration.drive_grit) v *= r;
    out << summary(calibration) << "\n";
    return write_source(root, calibration, out);
}

}  // namespace

std::optional<std::string> write_source(const fs::path& root, const Calibration& calibration, std::ostream& out) {
    const std::string text = source(calibration);
    const fs::path path = root / "src/dsp/calibration_data.cpp";
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // When the file can't be replaced, the whole text goes to the stream, so the measured values
    // are not lost with the error.
    if (auto error = norve_utils::files::replace_file(path, bytes)) {
        out << text;
        out.flush();
        return error->about(path);
    }
    out << fmt::format("wrote {}\n", fs::absolute(path).string());
    return std::nullopt;
}

std::optional<std::string> run(const fs::path& root, std::ostream& out) {
    auto feed_clips = load_recordings(root);
    if (auto* error = error_of(feed_clips)) return *error;
    Calibration calibration = neutral_calibration();
    out << "measuring preamp level over tone model and drive\n";
    out.flush();
    auto levels = sweep(std::get<Recordings>(feed_clips), calibration);
    if (auto* error = error_of(levels)) return *error;
    std::ranges::copy(std::get<std::vector<float>>(levels), calibration.preamp_level.begin());

    // These recordings are loaded only after the preamp sweep, so an error here ends the run with
    // nothing written.
    auto output_clips = load_output_recordings(root);
    if (auto* error = error_of(output_clips)) return *error;
    return measure_outputs(root, calibration, std::get<Recordings>(output_clips), out);
}

std::optional<std::string> run_output(const fs::path& root, std::ostream& out) {
    auto clips = load_output_recordings(root);
    if (auto* error = error_of(clips)) return *error;
    // Passed by value: the measurement changes a copy, and the built-in tables stay as they are.
    return measure_outputs(root, dsp::calibration_data::CALIBRATED, std::get<Recordings>(clips), out);
}

std::optional<std::string> attack_levels(const fs::path& root, const fs::path& directory, std::ostream& out) {
    auto loaded = load_output_recordings(root);
    if (auto* error = error_of(loaded)) return *error;
    const Recordings& recordings = std::get<Recordings>(loaded);
    if (auto error = norve_utils::files::create_folders(directory)) return error->about(directory);
    Rig rig(dsp::calibration_data::CALIBRATED, recordings.rate);
    const uint32_t rate = levels::rate_u32(recordings.rate);

    const auto anchors = strikes(rig, recordings.clips, NEUTRAL_KNOBS);
    using commands::Point;
    out << fmt::format("Neutral calibration strike anchors SC/HB: [{}, {}] LUFS\n",
                       commands::shortest(anchors[0], Point::Always), commands::shortest(anchors[1], Point::Always));
    out << "| Preamp | Power | SC strike vs reference dB | HB strike vs reference dB |\n"
           "| ---: | ---: | ---: | ---: |\n";
    // Four power and six preamp settings give 24 rows and, with two recordings each, 48 files.
    for (float power : ATTACK_POWER)
        for (float pre : ATTACK_PREAMP) {
            dsp::mapping::AmpKnobs cell = NEUTRAL_KNOBS;
            cell.drive = pre;
            cell.power_drive = power;
            const std::string pre_text = commands::shortest(pre, Point::Optional);
            const std::string power_text = commands::shortest(power, Point::Optional);
            double difference[2];
            for (size_t k = 0; k < 2; ++k) {
                const Clip render = rig.process(recordings.clips[k], cell, RigMode::Full);
                // Relative to the same recording at the neutral setting: a strike at -18.5 against
                // an anchor of -20 gives 1.5 dB. The single-channel render stands in for both left
                // and right.
                difference[k] = levels::strike_of(levels::measure(render, render, recordings.rate)) - anchors[k];
                const fs::path file =
                    directory / fmt::format("{}-pre{}-power{}.wav", RECORDING_LABELS[k], pre_text, power_text);
                // A failed write ends the report before this cell's row is printed; earlier rows
                // and files remain.
                if (auto error = render::write_stereo(file, rate, render, render)) return error;
            }
            out << fmt::format("| {} | {} | {} | {} |\n", pre_text, power_text,
                               commands::fixed(difference[0], 3, commands::Sign::Always),
                               commands::fixed(difference[1], 3, commands::Sign::Always));
        }
    return std::nullopt;
}

}  // namespace calibrate

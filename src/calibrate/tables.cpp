#include "calibrate/tables.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fmt/format.h>

#include "calibrate/parallel.hpp"
#include "commands/number_text.hpp"
#include "levels/measure.hpp"
#include "released/tables.hpp"

namespace calibrate {

namespace {

using dsp::calibration::Axis;
using dsp::calibration::Calibration;
using dsp::mapping::AmpKnobs;

// The fixed knobs of every output cell; each table varies drive and one more.
AmpKnobs output_base(float power_value) {
    AmpKnobs k = NEUTRAL_KNOBS;
    k.grit = 5.0f;
    k.stage = 2.0f;
    k.power_drive = power_drive_from(power_value);
    return k;
}

struct OutputGrid {
    OutputTable table;
    std::string_view label;
    const Axis Calibration::*column;  // second axis; none for the one-dimensional cold table
    void (*set)(AmpKnobs& cell, float column_value);
};

constexpr OutputGrid GRIDS[] = {
    {OutputTable::Grit, "output over drive and grit", &Calibration::grit,
     [](AmpKnobs& k, float g) { k.grit = grit_from(g); }},
    {OutputTable::Stages, "output over drive and stages", &Calibration::stages,
     [](AmpKnobs& k, float s) { k.stage = s; }},
    {OutputTable::Power, "output over drive and power drive", &Calibration::power,
     [](AmpKnobs& k, float p) { k.power_drive = power_drive_from(p); }},
    {OutputTable::Cold, "output over drive in cold-clipper mode", nullptr,
     [](AmpKnobs& k, float) { k.stage = 5.1f; }},
};

const OutputGrid& grid(OutputTable table) {
    return *std::find_if(std::begin(GRIDS), std::end(GRIDS), [&](const OutputGrid& g) { return g.table == table; });
}

void write_table(std::string& out, std::string_view name, std::span<const float> values, size_t per_row) {
    out += fmt::format("    .{} = {{\n", name);
    for (size_t start = 0; start < values.size(); start += per_row) {
        out += "        ";
        for (size_t i = start; i < std::min(start + per_row, values.size()); ++i) {
            if (i > start) out += ", ";
            out += commands::fixed(values[i], 4);
        }
        out += ",\n";
    }
    out += "    },\n";
}

std::string axis_line(std::string_view name, const Axis& a) {
    using commands::Point;
    return fmt::format("    .{} = dsp::calibration::Axis({}, {}, {}),\n", name, commands::shortest(a.min, Point::Always),
                       commands::shortest(a.max, Point::Always), a.count);
}

std::string range(std::span<const float> table) {
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (float v : table) {
        if (std::isnan(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    using commands::Sign;
    return fmt::format("{} to {} dB", commands::fixed(20.0f * std::log10(lo), 1, Sign::Always),
                       commands::fixed(20.0f * std::log10(hi), 1, Sign::Always));
}

}  // namespace

Calibration neutral_calibration() {
    Calibration c{Axis(-1.0f, 1.0f, 41), Axis(-1.0f, 1.0f, 41), Axis(0.0f, 2.0f, 3), Axis(-1.0f, 1.0f, 11),
                  Axis(1.0f, 5.0f, 5),   Axis(-1.0f, 0.5f, 13), {}, {}, {}, {}, {}};
    c.preamp_level.fill(1.0f);
    c.drive_grit.fill(1.0f);
    c.drive_stages.fill(1.0f);
    c.drive_power.fill(1.0f);
    c.drive_cold.fill(1.0f);
    return c;
}

std::string_view output_label(OutputTable table) { return grid(table).label; }

std::span<float> output_entries(Calibration& c, OutputTable table) {
    switch (table) {
        case OutputTable::Grit: return c.drive_grit;
        case OutputTable::Stages: return c.drive_stages;
        case OutputTable::Power: return c.drive_power;
        case OutputTable::Cold: return c.drive_cold;
    }
    return {};
}

std::vector<AmpKnobs> output_cells(const Calibration& c, OutputTable table) {
    const OutputGrid& g = grid(table);
    const float power = dsp::mapping::AmpVoicing::from_knobs(BASE_KNOBS).power;
    const uint64_t columns = g.column ? (c.*g.column).count : 1;
    std::vector<AmpKnobs> cells;
    cells.reserve(c.drive.count * columns);
    for (uint64_t d = 0; d < c.drive.count; ++d)
        for (uint64_t col = 0; col < columns; ++col) {
            AmpKnobs k = output_base(power);
            k.drive = preamp_drive_from(axis_value(c.drive, d));
            g.set(k, g.column ? axis_value(c.*g.column, col) : 0.0f);
            cells.push_back(k);
        }
    return cells;
}

std::variant<std::vector<float>, std::string> sweep(const Recordings& recordings, const Calibration& calibration) {
    const auto cells = level_cells(calibration);
    std::vector<TargetCell> items;
    for (size_t i = 0; i < cells.size(); ++i) items.push_back({cells[i], released::RELEASED_FEED[i]});
    return parallel(std::span<const TargetCell>(items), recordings.rate, calibration, recordings.clips,
                    [](Rig& rig, const std::vector<Clip>& clips, const TargetCell& item) {
                        return gain_factor(rig, clips, item.knobs, RigMode::Feed, item.target);
                    });
}

float strike_gain(const std::array<double, 2>& s) {
    const double mean_error = ((STRIKE_TARGETS[0] - s[0]) + (STRIKE_TARGETS[1] - s[1])) / 2.0;
    return static_cast<float>(std::pow(10.0, mean_error / 20.0));
}

std::array<double, 2> strikes(Rig& rig, std::span<const Clip> clips, const AmpKnobs& knobs) {
    std::array<double, 2> out{};
    for (size_t k = 0; k < 2 && k < clips.size(); ++k) {
        const Clip render = rig.process(clips[k], knobs, RigMode::Full);
        out[k] = levels::strike_of(levels::measure(render, render, rig.sample_rate()));
    }
    return out;
}

std::variant<std::vector<float>, std::string> output_sweep(const Recordings& recordings,
                                                           const Calibration& calibration,
                                                           std::span<const AmpKnobs> cells) {
    return parallel(cells, recordings.rate, calibration, recordings.clips,
                    [](Rig& rig, const std::vector<Clip>& clips, const AmpKnobs& knobs) {
                        return strike_gain(strikes(rig, clips, knobs));
                    });
}

std::string summary(const Calibration& c) {
    return fmt::format(
        "preamp level {}\noutput over grit {}\noutput over stages {}\noutput over power drive {}\noutput over cold "
        "clipper {}",
        range(c.preamp_level), range(c.drive_grit), range(c.drive_stages), range(c.drive_power), range(c.drive_cold));
}

std::string source(const Calibration& c) {
    std::string out =
        "/// Output-level calibration table, generated by the `calibrate` and `calibrate-output` commands"
        " from the recordings in `verification/audition`; do not edit.\n"
        "#include \"dsp/calibration.hpp\"\n"
        "\n"
        "// clang-format off\n"
        "const dsp::calibration::Calibration dsp::calibration_data::CALIBRATED = {\n";
    out += axis_line("drive", c.drive);
    out += axis_line("level_drive", c.level_drive);
    out += axis_line("model", c.model);
    out += axis_line("grit", c.grit);
    out += axis_line("stages", c.stages);
    out += axis_line("power", c.power);
    write_table(out, "preamp_level", c.preamp_level, 7);
    write_table(out, "drive_grit", c.drive_grit, 11);
    write_table(out, "drive_stages", c.drive_stages, 5);
    write_table(out, "drive_power", c.drive_power, 13);
    write_table(out, "drive_cold", c.drive_cold, 7);
    return out + "};\n";
}

}  // namespace calibrate

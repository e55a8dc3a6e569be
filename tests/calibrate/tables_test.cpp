// The calibration tables' grids, the strike gain, the range report and the generated source.
#include "calibrate/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <fmt/format.h>

#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"

namespace {

using calibrate::OutputTable;

// The committed table is what the generator writes for it, byte for byte.
TEST(Source, RegeneratesTheCommittedFile) {
    // Read from the source tree at run time, so a hand edit to the table file, or a change to the
    // generator's format without regenerating the file, fails here.
    const auto committed =
        test_support::read_text(std::filesystem::path(QUORVA_SOURCE_DIR) / "src/dsp/calibration_data.cpp");
    EXPECT_EQ(calibrate::source(dsp::calibration_data::CALIBRATED), committed);
}

TEST(Source, RowsAndAxisLines) {
    auto c = calibrate::neutral_calibration();
    // Changes the last entry of the last table and the first entry of the first, so both ends of
    // the output are checked. The tiny value must print as 0.0000 and not with an exponent.
    c.drive_cold[40] = -0.25f;
    c.preamp_level[0] = 0.00001234f;
    const auto lines = test_support::lines_of(calibrate::source(c));
    const std::string axes[] = {
        "    .drive = dsp::calibration::Axis(-1.0, 1.0, 41),", "    .level_drive = dsp::calibration::Axis(-1.0, 1.0, 41),",
        "    .model = dsp::calibration::Axis(0.0, 2.0, 3),",   "    .grit = dsp::calibration::Axis(-1.0, 1.0, 11),",
        "    .stages = dsp::calibration::Axis(1.0, 5.0, 5),",  "    .power = dsp::calibration::Axis(-1.0, 0.5, 13),"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[5 + i], axes[i]);

    // One-dimensional tables break after 7 values: 123 = 17 * 7 + 4 gives 18 rows with 4 in the
    // last, and 41 = 5 * 7 + 6 gives 6 rows. The others have a row for each of the 41 drive
    // points.
    struct Table { const char* name; size_t rows; size_t last_row; };
    constexpr Table tables[] = {{"preamp_level", 18, 4}, {"drive_grit", 41, 11}, {"drive_stages", 41, 5},
                                {"drive_power", 41, 13}, {"drive_cold", 6, 6}};
    size_t at = 11;
    for (const auto& t : tables) {
        ASSERT_EQ(lines[at], fmt::format("    .{} = {{", t.name));
        for (size_t r = 0; r < t.rows; ++r) {
            const std::string& row = lines[at + 1 + r];
            EXPECT_TRUE(row.starts_with("        ") && row.ends_with(",")) << row;
            if (r + 1 == t.rows) {
                EXPECT_EQ(std::count(row.begin(), row.end(), ','), long(t.last_row)) << t.name;
            }
        }
        EXPECT_EQ(lines[at + 1 + t.rows], "    },");
        at += t.rows + 2;
    }
    EXPECT_EQ(lines[at], "};");
    EXPECT_EQ(lines[12], "        0.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000,");
    EXPECT_EQ(lines.at(at - 2), "        1.0000, 1.0000, 1.0000, 1.0000, 1.0000, -0.2500,");
}

TEST(Summary, ReportsEachTableInDecibels) {
    auto c = calibrate::neutral_calibration();
    // The first and last entries are changed, so the range must cover the whole table. Factors 0.5
    // and 2.0 are 20 * log10 of themselves, about -6.02 and +6.02 dB.
    c.drive_grit[0] = 0.5f;
    c.drive_grit[450] = 2.0f;
    c.drive_stages[3] = std::nanf("");  // skipped
    EXPECT_EQ(calibrate::summary(c),
              "preamp level +0.0 to +0.0 dB\noutput over grit -6.0 to +6.0 dB\noutput over stages +0.0 to +0.0 dB\n"
              "output over power drive +0.0 to +0.0 dB\noutput over cold clipper +0.0 to +0.0 dB");
}

TEST(StrikeGain, IsOneOnTargetAndFollowsTheMeanError) {
    EXPECT_EQ(calibrate::strike_gain(calibrate::STRIKE_TARGETS), 1.0f);
    // Errors of +4 and +2 dB average to +3, so the gain must take off 3 dB, a factor of about
    // 0.708.
    const std::array<double, 2> loud = {calibrate::STRIKE_TARGETS[0] + 4.0, calibrate::STRIKE_TARGETS[1] + 2.0};
    EXPECT_NEAR(calibrate::strike_gain(loud), std::pow(10.0f, -3.0f / 20.0f), 1e-6f);
}

TEST(OutputCells, IndexLikeTheirTables) {
    const auto c = calibrate::neutral_calibration();
    struct Case { OutputTable table; size_t count; size_t index; float drive; float grit; float stage; float power; };
    // Counts are 41 drive points times the other axis: 11 grit, 5 stage or 13 power points. Index
    // 225 is drive point 20, grit column 5. The cold cells use stage 5.1, just past the stage
    // axis's end at 5.
    const Case cases[] = {
        {OutputTable::Grit, 451, 20 * 11 + 5, 3.5f, 5.0f, 2.0f, 5.0f},
        {OutputTable::Grit, 451, 450, 10.0f, 10.0f, 2.0f, 5.0f},
        {OutputTable::Stages, 205, 0 * 5 + 4, 0.0f, 5.0f, 5.0f, 5.0f},
        {OutputTable::Power, 533, 40 * 13 + 0, 10.0f, 5.0f, 2.0f, 0.0f},
        {OutputTable::Power, 533, 40 * 13 + 12, 10.0f, 5.0f, 2.0f, 10.0f},
        {OutputTable::Cold, 41, 0, 0.0f, 5.0f, 5.1f, 5.0f},
    };
    for (const auto& k : cases) {
        const auto cells = calibrate::output_cells(c, k.table);
        ASSERT_EQ(cells.size(), k.count);
        const auto& cell = cells[k.index];
        // Drive point 20 is coordinate 0, which the skewed taper puts at 3.5 only roughly.
        if (k.index == 20 * 11 + 5) EXPECT_NEAR(dsp::mapping::AmpVoicing::from_knobs(cell).drive, 0.0f, 1e-6f);
        else EXPECT_NEAR(cell.drive, k.drive, 1e-4f) << k.index;
        EXPECT_NEAR(cell.grit, k.grit, 1e-5f);
        EXPECT_EQ(cell.stage, k.stage);
        EXPECT_NEAR(cell.power_drive, k.power, 1e-4f);
        EXPECT_EQ(cell.sag, 0.0f);
        EXPECT_EQ(cell.mode, 1.0f);
        // Equal sizes let the result measured for cell i go into entry i. The cast is only for the
        // call: the table is const, so nothing may be written through the span.
        EXPECT_EQ(calibrate::output_entries(const_cast<dsp::calibration::Calibration&>(c), k.table).size(), k.count);
    }
}

}  // namespace

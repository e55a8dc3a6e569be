// Output-level calibration: invariants of the compiled-in table and of its generated source
// file, and the log-domain lookups on a fixture table with known values.
#include "dsp/calibration.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dsp::calibration::Axis;
using dsp::calibration::Calibration;
using dsp::calibration_data::CALIBRATED;

TEST(CompiledTable, HasTheStandardAxes) {
    EXPECT_EQ(CALIBRATED.drive, Axis(-1.0f, 1.0f, 41));
    EXPECT_EQ(CALIBRATED.level_drive, Axis(-1.0f, 1.0f, 41));
    EXPECT_EQ(CALIBRATED.model, Axis(0.0f, 2.0f, 3));
    EXPECT_EQ(CALIBRATED.grit, Axis(-1.0f, 1.0f, 11));
    EXPECT_EQ(CALIBRATED.stages, Axis(1.0f, 5.0f, 5));
    EXPECT_EQ(CALIBRATED.power, Axis(-1.0f, 0.5f, 13));
}

TEST(CompiledTable, EveryEntryIsFiniteAndPositive) {
    struct Table { const char* name; std::span<const float> values; };
    const Table tables[] = {{"preamp_level", CALIBRATED.preamp_level},
                            {"drive_grit", CALIBRATED.drive_grit},
                            {"drive_stages", CALIBRATED.drive_stages},
                            {"drive_power", CALIBRATED.drive_power},
                            {"drive_cold", CALIBRATED.drive_cold}};
    for (const auto& t : tables)
        for (size_t i = 0; i < t.values.size(); ++i)
            EXPECT_TRUE(std::isfinite(t.values[i]) && t.values[i] > 0.0f) << t.name << "[" << i << "]";
}

TEST(CompiledTable, RelativeTablesAreOneAtTheDefaults) {
    for (size_t d = 0; d < 41; ++d) {
        EXPECT_EQ(CALIBRATED.drive_stages[d * 5 + 1], 1.0f) << "drive point " << d << ", Stage 2";
        EXPECT_EQ(CALIBRATED.drive_power[d * 13 + 6], 1.0f) << "drive point " << d << ", power point 6";
    }
}

// The calibrate tool rewrites this file; it must stay in the layout the tool writes.
TEST(CompiledTable, SourceFileKeepsTheGeneratedLayout) {
    std::ifstream in(std::string(QUORVA_SOURCE_DIR) + "/src/dsp/calibration_data.cpp");
    ASSERT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_TRUE(lines[0].ends_with(" from the recordings in `verification/audition`; do not edit."));
    EXPECT_EQ(lines[2], "");
    const char* axes[] = {"drive = dsp::calibration::Axis(-1.0, 1.0, 41),",
                          "level_drive = dsp::calibration::Axis(-1.0, 1.0, 41),",
                          "model = dsp::calibration::Axis(0.0, 2.0, 3),",
                          "grit = dsp::calibration::Axis(-1.0, 1.0, 11),",
                          "stages = dsp::calibration::Axis(1.0, 5.0, 5),",
                          "power = dsp::calibration::Axis(-1.0, 0.5, 13),"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[5 + i], std::string("    .") + axes[i]);

    struct Table { const char* name; size_t rows; size_t full_width; size_t last_width; };
    constexpr Table tables[] = {{"preamp_level", 18, 7, 4}, {"drive_grit", 41, 11, 11},
                                {"drive_stages", 41, 5, 5}, {"drive_power", 41, 13, 13},
                                {"drive_cold", 6, 7, 6}};
    // Entries are written in fixed point with four decimals, separated by ", ".
    auto entries = [](const std::string& row) {
        size_t count = 0;
        for (size_t at = row.find('.'); at != std::string::npos; at = row.find('.', at + 1)) {
            const bool four = at + 4 < row.size() && std::isdigit(static_cast<unsigned char>(row[at + 4])) &&
                              (at + 5 == row.size() || row[at + 5] == ',');
            count += four ? 1 : 0;
        }
        return count;
    };
    size_t at = 11;
    for (const auto& t : tables) {
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(lines[at++], std::string("    .") + t.name + " = {");
        for (size_t r = 0; r < t.rows; ++r, ++at) {
            ASSERT_LT(at, lines.size());
            const std::string& row = lines[at];
            EXPECT_TRUE(row.starts_with("        ") && row.ends_with(",")) << t.name << " row " << r;
            EXPECT_EQ(entries(row), r + 1 == t.rows ? t.last_width : t.full_width) << t.name << " row " << r;
        }
        EXPECT_EQ(lines[at++], "    },") << t.name;
    }
    EXPECT_EQ(lines[at], "};");
}

// A fixture whose entries are exp of a plane in the coordinates, so every log-domain bilinear
// lookup is exact.
Calibration fixture() {
    Calibration c = CALIBRATED;
    auto fill = [](std::span<float> table, const Axis& rows, const Axis& cols, float ka, float kb, float base) {
        for (size_t r = 0; r < rows.count; ++r)
            for (size_t col = 0; col < cols.count; ++col) {
                const float a = rows.min + float(r) * (rows.max - rows.min) / float(rows.count - 1);
                const float b = cols.min + float(col) * (cols.max - cols.min) / float(cols.count - 1);
                table[r * cols.count + col] = base * std::exp(ka * a + kb * b);
            }
    };
    fill(c.preamp_level, c.model, c.level_drive, 0.3f, -2.0f, 0.01f);
    fill(c.drive_grit, c.drive, c.grit, 0.1f, 0.2f, 0.1f);
    fill(c.drive_stages, c.drive, c.stages, 0.05f, 0.1f, 1.0f);
    fill(c.drive_power, c.drive, c.power, 0.1f, -1.5f, 1.0f);
    for (size_t d = 0; d < 41; ++d) c.drive_cold[d] = 0.7f + 0.3f * float(d) / 40.0f;
    return c;
}

TEST(Lookup, GridPointsReturnTheTableValue) {
    const Calibration c = fixture();
    // D = 0 is drive point 20, G = 0 grit point 5.
    EXPECT_NEAR(dsp::calibration::lookup2(c.drive_grit, c.drive, c.grit, 0.0f, 0.0f),
                c.drive_grit[20 * 11 + 5], 1e-6f);
    EXPECT_NEAR(c.preamp(2.0f, -1.0f), c.preamp_level[2 * 41 + 0], 1e-6f);
    EXPECT_NEAR(c.preamp(1.0f, 0.5f), c.preamp_level[1 * 41 + 30], 1e-6f);
}

TEST(Lookup, HalfwayIsTheGeometricMean) {
    const Calibration c = fixture();
    const float a = c.drive_power[3 * 13 + 4], b = c.drive_power[3 * 13 + 5];
    const float p = -1.0f + 4.5f * 0.125f;  // between power points 4 and 5
    EXPECT_NEAR(dsp::calibration::lookup2(c.drive_power, c.drive, c.power, -0.85f, p),
                std::sqrt(a * b), 1e-5f * std::sqrt(a * b));
}

TEST(Lookup, CoordinatesBeyondAnAxisClampToItsEnds) {
    const Calibration c = fixture();
    struct Case { float d, g, s, p; float d_end, g_end, s_end, p_end; };
    constexpr Case cases[] = {
        {1.5f, 0.0f, 2.0f, -0.25f, 1.0f, 0.0f, 2.0f, -0.25f},
        {-7.0f, 3.0f, 0.0f, 9.0f, -1.0f, 1.0f, 1.0f, 0.5f},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.output_correction(k.d, k.g, k.s, k.p),
                  c.output_correction(k.d_end, k.g_end, k.s_end, k.p_end));
    // An undefined coordinate reads the axis start instead of an undefined index.
    EXPECT_EQ(c.output_correction(NAN, 0.0f, 2.0f, -0.25f), c.output_correction(-1.0f, 0.0f, 2.0f, -0.25f));
    EXPECT_TRUE(std::isfinite(c.preamp(NAN, NAN)));
}

TEST(OutputCorrection, ProductOfTheTablesAndTheColdFactorAboveStageFive) {
    Calibration c = fixture();
    // The worked point: drive point 20, grit point 5, Stage 2, power point 6.
    c.drive_grit[20 * 11 + 5] = 0.10236f;
    c.drive_stages[20 * 5 + 1] = 1.0f;
    c.drive_power[20 * 13 + 6] = 1.0f;
    EXPECT_NEAR(c.output_correction(0.0f, 0.0f, 2.0f, -0.25f), 0.10236f, 1e-6f);

    const float at5 = c.output_correction(0.0f, 0.0f, 5.0f, -0.25f);
    EXPECT_NEAR(at5, c.drive_stages[20 * 5 + 4] * 0.10236f, 1e-6f);  // Stage 5 is not cold yet
    EXPECT_NEAR(c.output_correction(0.0f, 0.0f, 5.05f, -0.25f), at5 * c.drive_cold[20], 1e-6f * at5);
    const float d = 0.025f;  // halfway between drive points 20 and 21
    const float cold = std::sqrt(c.drive_cold[20] * c.drive_cold[21]);
    EXPECT_NEAR(c.output_correction(d, 0.0f, 5.1f, -0.25f),
                c.output_correction(d, 0.0f, 5.0f, -0.25f) * cold, 1e-5f);
}

}  // namespace

// The calibration commands on short recordings in a temporary project root: what they print,
// the table source they write, and what they leave alone when something fails.
#include "calibrate/commands.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fmt/format.h>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "calibrate/recordings_fixture.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/tool_run.hpp"
#include "calibrate/tables.hpp"
#include "commands.hpp"

namespace {

namespace fs = std::filesystem;

// Each recording is 0.25 s at 8000 Hz, so 2000 samples with one pluck from sample 160. The base
// class is built first, which lets the table path start from its folder. The text "old table"
// marks a table that no command has replaced; the failure tests look for it.
struct CalibrateRoot : recordings_fixture::Root {
    fs::path table = path() / "src/dsp/calibration_data.cpp";
    CalibrateRoot() {
        audition(8000, 0.25, {0.02});
        fs::create_directories(table.parent_path());
        test_support::write_text(table, "old table\n");
    }
};

// After calibrate, the neutral setting measured with the written tables meets the strike
// targets, because drive_grit carries the reference factor.
TEST(Calibrate, MeasuresEveryTableAndWritesTheSource) {
    CalibrateRoot root;
    const auto run = test_support::run_tool(root.path(), {"calibrate"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // Five lines announce the measurements (0 to 4), five give each table's range (5 to 9) and the
    // last names the written file.
    ASSERT_EQ(lines.size(), 11u) << run.out;
    EXPECT_EQ(lines[0], "measuring preamp level over tone model and drive");
    EXPECT_EQ(lines[1], "measuring output over drive and grit");
    EXPECT_EQ(lines[4], "measuring output over drive in cold-clipper mode");
    EXPECT_TRUE(lines[5].starts_with("preamp level ") && lines[5].ends_with(" dB"));
    EXPECT_TRUE(lines[9].starts_with("output over cold clipper "));
    EXPECT_EQ(lines[10], "wrote " + fs::absolute(root.table).string());

    const std::string written = test_support::read_text(root.table);
    EXPECT_TRUE(written.starts_with("/// Output-level calibration table"));
    EXPECT_NE(written.find("    .drive_cold = {"), std::string::npos);

    // Parse the written drive_grit and check the neutral strike against the targets.
    auto c = calibrate::neutral_calibration();
    // Finds the table's opening line, starts after its line break and reads as many numbers as the
    // span holds. The stream skips spaces and line breaks by itself, so only the comma after each
    // number has to be dropped.
    const auto parse = [&](std::string_view name, std::span<float> into) {
        const size_t start = written.find(fmt::format(".{} = {{", name));
        std::istringstream in(written.substr(written.find('\n', start) + 1));
        for (float& v : into) {
            in >> v;
            in.ignore(1);
        }
    };
    parse("preamp_level", c.preamp_level);
    parse("drive_grit", c.drive_grit);
    parse("drive_stages", c.drive_stages);
    parse("drive_power", c.drive_power);
    parse("drive_cold", c.drive_cold);
    // The tables are flat with drive as the outer index. Column 1 of 5 is stage 2, and column 6 of
    // 13 is power -1.0 + 6 * 0.125 = -0.25, which is power drive 5. These are the neutral
    // settings, so both columns must be exactly 1; otherwise the reference factor in drive_grit
    // would be applied together with a second one.
    for (size_t d = 0; d < 41; ++d) {
        EXPECT_EQ(c.drive_stages[d * 5 + 1], 1.0f) << d;
        EXPECT_EQ(c.drive_power[d * 13 + 6], 1.0f) << d;
    }
    auto recordings = std::get<calibrate::Recordings>(calibrate::load_output_recordings(root.path()));
    calibrate::Rig rig(c, recordings.rate);
    const auto s = calibrate::strikes(rig, recordings.clips, calibrate::NEUTRAL_KNOBS);
    // Only the mean of the two errors is held to 0.01 dB, because one gain serves both recordings:
    // errors of +1 and -1 dB would pass.
    EXPECT_NEAR((s[0] - calibrate::STRIKE_TARGETS[0] + s[1] - calibrate::STRIKE_TARGETS[1]) / 2.0, 0.0, 0.01);
}

TEST(CalibrateOutput, KeepsTheCompiledAxesAndPreampLevels) {
    CalibrateRoot root;
    const auto run = test_support::run_tool(root.path(), {"calibrate-output"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // One line fewer than calibrate prints, as the preamp level is not measured; its range is
    // still reported.
    ASSERT_EQ(lines.size(), 10u) << run.out;
    EXPECT_EQ(lines[0], "measuring output over drive and grit");
    const std::string written = test_support::read_text(root.table);
    const std::string compiled = calibrate::source(dsp::calibration_data::CALIBRATED);
    // Everything before drive_grit: the header comment, the axes and the preamp levels, which this
    // command must carry over from the compiled table unchanged.
    const auto head = [](const std::string& text) { return text.substr(0, text.find("    .drive_grit")); };
    EXPECT_EQ(head(written), head(compiled));
    // The heads are equal, so a difference here can only come from the output tables, measured
    // anew on the short recordings.
    EXPECT_NE(written, compiled);
}

TEST(CalibrationCommands, MissingRecordingFailsBeforeAnythingPrints) {
    CalibrateRoot root;
    // Only the second recording is missing, so a command that printed or created anything after
    // loading the first would be caught.
    fs::remove(root.path() / calibrate::HUMBUCKER);
    const fs::path dir = root.path() / "attack";
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"calibrate"}, {"calibrate-output"}, {"attack-levels", dir.string()}}) {
        const auto run = test_support::run_tool(root.path(), args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("humbucker-plucks-strum-chord.wav"), std::string::npos) << run.err;
    }
    EXPECT_EQ(test_support::read_text(root.table), "old table\n");
    EXPECT_FALSE(fs::exists(dir));
}

// A write that fails part-way (here the file-size limit) leaves the old table whole and puts
// the generated text on the output, so the measurement is not lost.
TEST(CalibrationCommands, FailedWriteKeepsTheOldTableAndPrintsTheSource) {
    CalibrateRoot root;
    const auto calibration = calibrate::neutral_calibration();
    // A file-size limit holds for the whole process, and a lowered hard limit cannot normally be
    // raised again, so a child takes it and the test process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write return an error that write_source can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 1000 bytes. The 451 entries of drive_grit alone take more than that, so the
        // write fails after it has begun.
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::ostringstream out;
        const auto error = calibrate::write_source(root.path(), calibration, out);
        const bool ok = error && out.str() == calibrate::source(calibration);
        // Leaves without running exit handlers or flushing buffers copied from the parent, and
        // keeps the child from going on into the remaining tests. The exit code is the only result
        // the parent sees.
        _exit(ok ? 0 : 1);
    }
    EXPECT_EQ(test_support::exit_code(test_support::wait_child(child, "the size-limited write to end")), 0);
    EXPECT_EQ(test_support::read_text(root.table), "old table\n");
    for (const auto& entry : fs::directory_iterator(root.table.parent_path()))
        EXPECT_EQ(entry.path(), root.table) << "left behind";
}

TEST(AttackLevels, RendersTheGridAgainstTheNeutralAnchors) {
    CalibrateRoot root;
    const fs::path dir = root.path() / "out/attack";
    const auto run = test_support::run_tool(root.path(), {"attack-levels", dir.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // Three heading lines, then one row for each of 4 preamp and 6 power settings: 3 + 24 = 27.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_TRUE(lines[0].starts_with("Neutral calibration strike anchors SC/HB: [-"));
    EXPECT_TRUE(lines[0].ends_with("] LUFS"));
    EXPECT_EQ(lines[1], "| Preamp | Power | SC strike vs reference dB | HB strike vs reference dB |");
    EXPECT_EQ(lines[2], "| ---: | ---: | ---: | ---: |");
    EXPECT_TRUE(lines[3].starts_with("| 0 | 0 | "));
    // Rows walk power within each preamp setting, so this is preamp row 2, power column 2. It is
    // the neutral setting itself, hence no difference from the anchors.
    EXPECT_EQ(lines[3 + 2 * 6 + 2], "| 3.5 | 5 | +0.000 | +0.000 |");
    EXPECT_TRUE(lines[26].starts_with("| 10 | 10 | "));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().extension() == ".wav";
    // One file for each of the 24 settings and each of the two recordings.
    EXPECT_EQ(files, 48u);
    EXPECT_TRUE(fs::exists(dir / "HB-pre3.5-power10.wav"));
}

}  // namespace

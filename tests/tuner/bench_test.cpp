// The tuner bench: its synthesized signals, the pluck finder, the readouts and lag fit, and a
// whole run over short recordings in a temporary project root.
#include "tuner/bench.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <numbers>
#include <fmt/format.h>
#include <sstream>

#include "calibrate/recordings_fixture.hpp"
#include "support/tool_run.hpp"
#include "support/unprivileged.hpp"
#include "commands.hpp"

namespace {

namespace fs = std::filesystem;
using tuner::TracePoint;

// The level is judged as RMS: over 144000 samples, 3 s at 48 kHz, the mean square has to be close
// to 0.01, which is -20 dB. The 0.1 dB tolerance allows for the random part of the signal.
TEST(MainsHum, HasTheAskedLevel) {
    tuner_bench::Random random;
    const auto hum = tuner_bench::mains_hum(48000.0f, std::pow(10.0f, -20.0f / 20.0f) / 0.99221975f, random, 0, 144000);
    double sum = 0;
    for (float v : hum) sum += double(v) * v;
    EXPECT_NEAR(10.0 * std::log10(sum / double(hum.size())), -20.0, 0.1);
}

// The second argument is the source rate, and the output is at 48 kHz. Equality is exact, so a
// read at a whole sample position must return that sample unchanged.
TEST(Resample, CopiesAtTheSameRateAndStopsBeforeTheEnd) {
    std::vector<float> s(100);
    for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(0.1f * float(i));
    const auto same = tuner_bench::resample(s, 48000.0, std::nullopt);
    ASSERT_EQ(same.size(), 98u);  // the last output needs s[i + 2]
    for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i], s[i]) << i;
    // 96 kHz input advances two samples per output: positions 0, 2, ... 96 fit, since 96 + 2 is
    // still below 100, which makes 49 outputs, and output 10 lands on sample 20.
    const auto half = tuner_bench::resample(s, 96000.0, std::nullopt);
    ASSERT_EQ(half.size(), 49u);
    EXPECT_EQ(half[10], s[20]);
    // A glide that starts a whole octave low reads half as fast until it begins.
    const auto glide = tuner_bench::resample(s, 48000.0, tuner_bench::Glide{1.0, -1200.0, 1.0});
    // The 98 usable samples last about 2 ms, so the glide due at 1 s never begins. The step stays
    // at 2^(-1200/1200) = 0.5 and positions 0 to 97.5 give 196 outputs.
    EXPECT_EQ(glide.size(), 98u * 2u);
    // Two samples are too few even for the first output, which would need s[2].
    EXPECT_TRUE(tuner_bench::resample(std::vector<float>{1.0f, 2.0f}, 48000.0, std::nullopt).empty());
}

// Feeds the finder one second of silence with 20 ms bursts of a 200 Hz sine at chosen times, and
// checks both the count and the time of the first pluck.
TEST(Plucks, AttacksMoreThan152MsApart) {
    const double rate = 48000.0;
    const auto burst_signal = [&](std::vector<double> starts, double amplitude) {
        std::vector<float> x(size_t(rate), 0.0f);
        for (double start : starts)
            for (size_t i = size_t(start * rate); i < size_t((start + 0.02) * rate); ++i)
                x[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * 200.0 * double(i) / rate));
        return x;
    };
    // Bursts 100 ms apart merge into one pluck, while 200 ms apart they count as two. The last
    // case has a peak of 0.009 * sqrt(2), an RMS of 0.009, which is too quiet to count.
    struct Case { std::vector<double> starts; double amplitude; size_t plucks; };
    const Case cases[] = {{{0.2, 0.3}, 0.3, 1}, {{0.2, 0.4}, 0.3, 2}, {{0.2}, 0.009 * std::sqrt(2.0), 0}};
    for (const auto& c : cases) {
        const auto found = tuner_bench::plucks(burst_signal(c.starts, c.amplitude), rate);
        EXPECT_EQ(found.size(), c.plucks) << c.starts.size() << " " << c.amplitude;
        if (!found.empty()) {
            EXPECT_NEAR(found[0], 0.2, 0.003);
        }
    }
    // The signal is still made at 48 kHz; only the rate told to the finder is 300, and it must
    // return nothing instead of dividing by an empty frame.
    EXPECT_TRUE(tuner_bench::plucks(burst_signal({0.2}, 0.3), 300.0).empty());  // frames of 0 samples
}

// The pitch starts b cents off, and the programmed glide takes it to zero between a and a + c. The
// fit has to recover how much later the readings follow.
TEST(GlideLag, FindsTheDelayOfTheProgrammedGlide) {
    const double a = 1.5, b = -20.0, c = 0.4, lag = 0.12;
    std::vector<tuner_bench::Deviation> d;
    // Readings every 10 ms follow the glide delayed by lag. At t = 1.82 the glide is (1.82 - 0.12
    // - 1.5) / 0.4 = half done, so the offset is -10 cents.
    for (double t = a - 0.2; t <= a + c + 1.0; t += 0.01)
        d.push_back({t, (1.0 - std::clamp((t - lag - a) / c, 0.0, 1.0)) * b});
    const auto fit = tuner_bench::glide_lag(d, a, b, c);
    EXPECT_NEAR(fit.lag_ms, 120.0, 1.0);
    EXPECT_NEAR(fit.overshoot, 0.0, 1e-9);
    EXPECT_NE(fit.settle, "never");

    // With no readings the lag and overshoot are zero, and "never" is what tells this apart from a
    // perfect fit.
    const auto none = tuner_bench::glide_lag({}, a, b, c);
    EXPECT_EQ(none.lag_ms, 0.0);
    EXPECT_EQ(none.overshoot, 0.0);
    EXPECT_EQ(none.settle, "never");

    d.push_back({a + c + 1.0, 0.8});  // off by more than 0.5 c at the very end
    EXPECT_EQ(tuner_bench::glide_lag(d, a, b, c).settle, "never");
    d.back().offset = 0.7;
    // Overshoot counts on the side opposite the start: b is -20, so +40 is past the target. The
    // largest such offset is reported, not the 0.7 before it.
    d.push_back({a + c + 1.01, -2.0 * b});  // an overshoot past the end value
    EXPECT_NEAR(tuner_bench::glide_lag(d, a, b, c).overshoot, 40.0, 1e-9);
}

// The window opens at 0.9 and closes at 2.0, so the last point at 2.5 is left out. Held readings
// begin 0.3 s after the opening, at 1.2, whereas the attack spread runs 0.3 s from the first
// reading, to 1.3; the point at 1.25 belongs to both.
TEST(Readout, SettleSplitsAttackFromHeldReadings) {
    const std::vector<TracePoint> trace = {
        {1.00, 40, 5.0f}, {1.10, 40, 3.0f}, {1.20, 45, 0.0f}, {1.25, 40, 1.0f}, {1.40, 40, 2.0f}, {2.5, 40, 0.0f}};
    const auto r = tuner_bench::readout(trace, 40, 0.9, 2.0, 0.3);
    EXPECT_TRUE(r.shown);
    EXPECT_NEAR(r.attack, 0.1, 1e-12);
    EXPECT_EQ(r.attack_spread, 4.0);  // 5 .. 1 within 0.3 s of the first reading
    ASSERT_TRUE(r.held);
    // The held readings are 1.0 and 2.0 cents, giving 1.5 with a step of 1.0. The point at 1.20
    // names note 45, so it adds to wrong and its cents are ignored.
    EXPECT_EQ(*r.held, 1.5);
    EXPECT_EQ(r.step, 1.0);
    EXPECT_EQ(r.wrong, 1u);
    EXPECT_FALSE(r.wobble);  // held readings span less than 2 s
    // The window now ends at 1.2, and the end is exclusive: the wrong note at 1.20 is not counted.
    // Holding would start at 1.4, past the end, so held stays empty and prints as a dash.
    const auto early = tuner_bench::readout(trace, 40, 0.9, 1.2, 0.5);
    EXPECT_TRUE(early.shown);
    EXPECT_FALSE(early.held);
    std::ostringstream line;
    tuner_bench::print_readout(line, "E2", early);
    EXPECT_EQ(line.str(),
              "  E2                 shown   100 ms  attack   2.0 c  held      - range  0.00 c  wobble rms     - peak     - c"
              "  step 0.00 c  wrong 0\n");
}

// Runs the detector on two seconds of a pure 82.4 Hz tone, note 40, and allows no other note at
// any point, not even an octave error during the start.
TEST(Detect, NamesASteadyLowE) {
    std::vector<float> x(48000 * 2);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 82.4069f * i / 48000.0f);
    const auto run = tuner_bench::detect(x, 48000.0);
    ASSERT_FALSE(run.trace.empty());
    for (const auto& p : run.trace) EXPECT_EQ(p.note, 40);
    // The range may reach past the signal; shown returns the seconds with a reading and the notes
    // seen, each listed once.
    const auto [seconds, notes] = tuner_bench::shown(run, 0.0, 10.0);
    EXPECT_GT(seconds, 1.0);
    EXPECT_EQ(notes, (std::vector<int32_t>{40}));
    const auto silent = tuner_bench::detect(std::vector<float>(48000, 0.0f), 48000.0);
    EXPECT_TRUE(silent.trace.empty());
    EXPECT_EQ(tuner_bench::notes_text(tuner_bench::shown(silent, 0, 10).second), "[]");
}

// The octave is note / 12 - 1: 61 / 12 is 5, so C#4, and note 0 falls in octave -1.
TEST(NoteNames, OctaveFromMidiNumbering) {
    struct Case { int32_t note; const char* name; };
    constexpr Case cases[] = {{40, "E2"}, {45, "A2"}, {59, "B3"}, {64, "E4"}, {69, "A4"}, {61, "C#4"}, {0, "C-1"}};
    for (const auto& c : cases) EXPECT_EQ(tuner_bench::note_name(c.note), c.name);
}

// Starts are 0.3 s apart, beyond the finder's minimum spacing, so each one counts as a separate
// pluck.
const std::vector<double> EIGHT_PLUCKS = {0.2, 0.5, 0.8, 1.1, 1.4, 1.7, 2.0, 2.3};

TEST(TunerBench, RunsEveryScenarioAndWritesTheTraces) {
    recordings_fixture::Root root;
    root.audition(8000, 2.6, EIGHT_PLUCKS);
    root.tuner(8000, 4.0);
    const fs::path traces = root.path() / "traces";
    const auto run = test_support::run_tool(root.path(), {"tuner-bench", traces.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = test_support::lines_of(run.out);
    // The terms follow the report's sections and add up to 48. This must be an ASSERT, because the
    // fixed indexes below reach 47; adding a line to a section shifts every later index. The peg
    // section, for example, is its heading at 27 and four lines at 28 to 31.
    ASSERT_EQ(lines.size(), 2u * 9u + 1u + 1u + 1u + 1u + 3u + 1u + 1u + 5u + 3u + 4u + 9u) << run.out;
    EXPECT_EQ(lines[0], "Open strings, plucked one at a time (verification/audition)");
    EXPECT_TRUE(lines[1].starts_with(" single coil: plucks at 0.20 0.50 "));
    EXPECT_TRUE(lines[9].starts_with("  strum and chord: "));
    EXPECT_EQ(lines[19], "Low E rung out (verification/tuner)");
    EXPECT_TRUE(lines[22].starts_with("     1-4  s after the pluck: wobble rms "));
    EXPECT_TRUE(lines[26].starts_with("  NSynth low E "));
    EXPECT_EQ(lines[27], "A peg turned while the ringing low E rings");
    EXPECT_TRUE(lines[28].starts_with("  cranked 100 c/s: lag "));
    EXPECT_TRUE(lines[31].starts_with("  slow      5 c/s: lag "));
    EXPECT_EQ(lines[32], "A re-pluck of the ringing low E");
    EXPECT_TRUE(lines[35].starts_with("The ringing low E plucked 10 dB softer"));
    EXPECT_TRUE(lines[36].starts_with("  hum at -80 dBFS "));
    EXPECT_EQ(lines[39], "Silence, noise and mains hum, three seconds each");
    EXPECT_EQ(lines[40], "  silence                0.00 s shown []");
    EXPECT_TRUE(lines[47].starts_with("  mains hum -50 dBFS "));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(traces)) names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified, so the names are sorted before they are compared with
    // the alphabetical list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"humbucker.csv", "low-e-ringing.csv", "peg-brisk.csv",
                                               "peg-cranked.csv", "peg-flat.csv", "peg-slow.csv", "peg-steady.csv",
                                               "re-pluck.csv", "ring-out-hum60.csv", "ring-out-hum70.csv",
                                               "ring-out-hum80.csv", "single-coil.csv"}));
    EXPECT_TRUE(test_support::read_text(traces / "peg-flat.csv").starts_with("time,note,cents\n"));

    // Without a folder the same report is printed and nothing is written.
    const auto again = test_support::run_tool(root.path(), {"tuner-bench"});
    // Comparing the whole text also requires the random noise and hum to repeat exactly from run
    // to run.
    EXPECT_EQ(again.out, run.out);
}

// A trace that cannot be written ends the bench with the file and the system's reason, after
// the report printed so far, and leaves the folder as it was: a trace file made read-only
// (which a run as root keeps too) and a folder the user may not write in (root writes in
// every folder, so that run is made as "nobody").
TEST(TunerBench, ATraceThatCannotBeWrittenEndsTheRunNamingIt) {
    struct Case { const char* what; bool read_only_file; };
    constexpr Case cases[] = {{"a read-only trace file", true}, {"a folder without write permission", false}};
    for (const auto& c : cases) {
        recordings_fixture::Root root;
        root.audition(8000, 2.6, EIGHT_PLUCKS);
        root.tuner(8000, 4.0);
        const fs::path traces = root.path() / "traces";
        const fs::path first = traces / "single-coil.csv";
        fs::create_directories(traces);
        if (c.read_only_file) {
            test_support::write_text(first, "the old trace");
            ::chmod(first.c_str(), 0444);
        } else {
            ::chmod(traces.c_str(), 0555);
        }
        // Open to "nobody": the temporary root is the test's own (0700).
        ::chmod(root.path().c_str(), 0755);
        // The iterator does not yield the root itself, hence the separate chmod before it. Adding
        // bits keeps the modes under test: 0444 and 0555 already hold what is added, so neither
        // becomes writable.
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                                               : fs::perms::others_read,
                            fs::perm_options::add);
        // The outcome is packed into one string because text is all that unprivileged can bring
        // back from a forked child: the status first, then the error, then the report.
        const auto bench = [&] {
            const auto run = test_support::run_tool(root.path(), {"tuner-bench", traces.string()});
            return fmt::format("{}\n{}{}", run.status, run.err, run.out);
        };
        const auto report = c.read_only_file ? std::optional(bench()) : test_support::unprivileged(bench);
        ASSERT_TRUE(report) << "could not run as nobody";
        // The first trace is attempted right after the first heading, so that heading is the whole
        // report, without even the line listing the plucks.
        EXPECT_EQ(*report, "1\nError: " + commands::quoted(first.string() + ": Permission denied") +
                               "\nOpen strings, plucked one at a time (verification/audition)\n")
            << c.what;
        // Anything beyond the original content, such as a partly written or temporary file, would
        // show up here.
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(traces)) left.push_back(entry.path());
        EXPECT_EQ(left, c.read_only_file ? std::vector<fs::path>{first} : std::vector<fs::path>{}) << c.what;
        if (c.read_only_file) {
            EXPECT_EQ(test_support::read_text(first), "the old trace");
        }
        ::chmod(traces.c_str(), 0755);
    }
}

// Each case breaks one recording and leaves the other usable, so the error can come only from that
// one.
TEST(TunerBench, RecordingFaultsEndTheRunWithAClearError) {
    struct Case { std::vector<double> plucks; double ringing; const char* error; };
    // Six plucks leave none for the strum. In the second case the recording lasts 2.0 s with its
    // pluck at 0.5 s; counted from 0.3 s earlier, at 0.2 s, that leaves 1.80 s of the 2 s needed.
    const Case cases[] = {
        {{0.2, 0.5, 0.8, 1.1, 1.4, 1.7}, 4.0, "single coil: found 6 plucks, not six strings and a strum"},
        {EIGHT_PLUCKS, 2.0,
         "verification/tuner/low-e-ringing.wav: the re-pluck needs 2 s of ringing from 0.3 s before the pluck, and "
         "the recording holds 1.80 s"},
    };
    for (const auto& c : cases) {
        recordings_fixture::Root root;
        root.audition(8000, 2.6, c.plucks);
        root.tuner(8000, c.ringing);
        const auto run = test_support::run_tool(root.path(), {"tuner-bench"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, fmt::format("Error: \"{}\"\n", c.error));
    }
}

}  // namespace

// Measuring pieces of the tuner bench: the detector run over a whole signal in 256-sample
// blocks as the editor feeds it, the pluck finder, what the tuner showed in a span, the readout
// of one note in a window with its steadiness (wobble), the ring-out report, the fit of the
// tuner's lag behind a turned peg, and the trace file. Pure computations on sample and reading
// lists; only the report functions print and only write_trace writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tuner/detector.hpp"

namespace tuner_bench {

struct Shown {
    double time;
    int32_t note;
    bool operator==(const Shown&) const = default;
};

struct Run {
    std::vector<tuner::TracePoint> trace;  // every reading, in time order
    std::vector<Shown> shown;              // one entry per block after which the reading was live
    double hop;                            // seconds per block
};

struct Wobble {
    double rms, peak;
};

struct Readout {
    bool shown = false;
    double attack = 0.0;         // s from the window start to the first reading of the note
    double attack_spread = 0.0;  // cents over the first 0.3 s of readings
    std::optional<double> held;  // mean cents from the settle time on
    double range = 0.0;
    double step = 0.0;
    std::optional<Wobble> wobble;
    uint64_t wrong = 0;          // readings of other notes in the window
};

struct Deviation {
    double time;
    double offset;  // cents
};

struct GlideFit {
    double lag_ms;
    double overshoot;
    std::string settle;  // "{} ms" or "never"
};

Run detect(std::span<const float> samples, double rate);
// Attack times in seconds. None when a 2.5 ms frame holds no sample (rates below 400 Hz).
std::vector<double> plucks(std::span<const float> samples, double rate);
// Seconds the tuner showed a reading in [from, to) and the distinct notes shown.
std::pair<double, std::vector<int32_t>> shown(const Run& run, double from, double to);
Readout readout(std::span<const tuner::TracePoint> trace, int32_t note, double start, double end, double settle);
std::optional<Wobble> wobble(std::span<const tuner::TracePoint> readings);
GlideFit glide_lag(std::span<const Deviation> deviations, double a, double b, double c);

void print_readout(std::ostream& out, const std::string& label, const Readout& readout);
void follow(std::ostream& out, const std::string& label, std::span<const tuner::TracePoint> trace,
            std::span<const float> samples, double rate, double from);
// Writes directory/name.csv when there is a directory, replacing the file. A trace that
// cannot be written ends the bench as any tool's output does: "<file>: <system's reason>".
std::optional<std::string> write_trace(const std::optional<std::filesystem::path>& directory, const std::string& name,
                 std::span<const tuner::TracePoint> trace);

std::string note_name(int32_t note);  // E2 for 40
std::string notes_text(const std::vector<int32_t>& notes);  // "[40, 45]"

}  // namespace tuner_bench

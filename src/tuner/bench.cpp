/*
 * Drives the tuner detector through a fixed series of recorded and synthetic signals and prints
 * one report section for each. Most sections follow the same path: build a sample buffer, pass it
 * to detect, hand the resulting trace to write_trace, then reduce it to figures with readout,
 * follow, shown or glide_lag. The peg, re-pluck and hum sections all reuse one stretch of the
 * ringing low E, so its pluck sits at the same place in each. An error text ends the run at once,
 * and an empty result means that every section was printed.
 */
#include "tuner/bench.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <ostream>

#include "calibrate/recordings.hpp"
#include "commands/number_text.hpp"
#include "norve/utils/files.hpp"

namespace tuner_bench {

namespace {

namespace fs = std::filesystem;
using commands::fixed;
using commands::Sign;

// An upper limit for shown that no reading time reaches, so the count runs to the end of the
// signal.
constexpr double FAR = std::numeric_limits<double>::max();
constexpr int32_t LOW_E = 40;
// As note_name spells them: E2, A2, D3, G3, B3 and E4. The order must match the order of the
// plucks in the recordings.
constexpr int32_t OPEN_STRINGS[] = {40, 45, 50, 55, 59, 64};
constexpr float HUM_NORM = 0.99221975f;

struct PegTurn {
    const char* name;
    Glide glide;
};
// Each turn starts flat and rises to pitch 1.5 s into the signal, at 100, 50, 10 and 5 cents per
// second.
constexpr PegTurn PEG_TURNS[] = {
    {"cranked", {1.5, -30.0, 0.3}}, {"brisk", {1.5, -20.0, 0.4}}, {"steady", {1.5, -10.0, 1.0}}, {"slow", {1.5, -8.0, 1.6}}};

constexpr const char* LOW_E_RINGING = "verification/tuner/low-e-ringing.wav";
constexpr const char* ELECTRIC_LOW_E = "verification/tuner/electric-low-e.wav";
constexpr size_t ALONE = 144000;  // 3 s at 48 kHz

// Makes a label usable as a trace file name: "single coil" becomes "single-coil".
std::string dashed(std::string label) {
    for (char& c : label)
        if (c == ' ') c = '-';
    return label;
}

std::string times_text(const std::vector<double>& times) {
    std::vector<std::string> texts;
    for (double t : times) texts.push_back(fixed(t, 2));
    return fmt::format("{}", fmt::join(texts, " "));
}

// Turns decibels into an amplitude factor: -60 gives 0.001 / 0.99222, about 0.001008.
float hum_gain(float level) { return std::pow(10.0f, level / 20.0f) / HUM_NORM; }

std::optional<std::string> open_strings(const fs::path& root, const std::optional<fs::path>& dir, std::ostream& out) {
    out << "Open strings, plucked one at a time (verification/audition)\n";
    const std::pair<const char*, std::string_view> recordings[] = {{"single coil", calibrate::SINGLE_COIL},
                                                                   {"humbucker", calibrate::HUMBUCKER}};
    for (const auto& [label, path] : recordings) {
        auto loaded = calibrate::load_clip(root / path);
        if (auto* error = std::get_if<std::string>(&loaded)) return *error;
        const auto& [samples, rate] = std::get<calibrate::Loaded>(loaded);
        const auto found = plucks(samples, rate);
        // Seven is the least the code below can index: each string's window ends at the next
        // pluck, and found[6] is the strum.
        if (found.size() < 7) return fmt::format("{}: found {} plucks, not six strings and a strum", label, found.size());
        const Run r = detect(samples, rate);
        if (auto error = write_trace(dir, dashed(label), r.trace)) return error;
        out << fmt::format(" {}: plucks at {}\n", label, times_text(found));
        // No string has sounded yet, so whatever is shown here is a false reading.
        const auto [before, notes] = shown(r, 0.0, found[0]);
        out << fmt::format("  before the first pluck: {} s shown {}\n", fixed(before, 2), notes_text(notes));
        for (size_t k = 0; k < 6; ++k)
            print_readout(out, note_name(OPEN_STRINGS[k]), readout(r.trace, OPEN_STRINGS[k], found[k], found[k + 1], 0.25));
        const auto [strum, strum_notes] = shown(r, found[6], FAR);
        out << fmt::format("  strum and chord: {} s shown, naming {}\n", fixed(strum, 2), notes_text(strum_notes));
    }
    return std::nullopt;
}

}  // namespace

// The state must not be zero, since the shifts map zero to zero and the draws would stay at 0. The
// final shift keeps the top 53 bits, which the factor 2^-53 scales down.
float Random::draw() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<float>(state >> 11) * 0x1.0p-53f;
}

// The phase comes from the absolute sample number, so a longer hum can be made in pieces: pass the
// same generator again and set first to the previous first + count.
std::vector<float> mains_hum(float rate, float gain, Random& random, uint64_t first, size_t count) {
    std::vector<float> out(count);
    const float noise = std::sqrt(0.9845f * 0.3f);
    for (size_t k = 0; k < count; ++k) {
        const float phi = static_cast<float>(first + k) * 376.99112f / rate;
        const float h = std::sin(phi + 1.0f) + 0.3f * std::sin(2.0f * phi + 2.0f) + 0.7f * std::sin(3.0f * phi + 3.0f) +
                        0.4f * std::sin(5.0f * phi + 5.0f) + 0.2f * std::sin(7.0f * phi + 7.0f) +
                        0.1f * std::sin(9.0f * phi + 9.0f);
        // One draw per sample, mapped from 0..1 to -1..1 before scaling.
        const float u = random.draw();
        out[k] = ((2.0f * u - 1.0f) * noise + h) * gain;
    }
    return out;
}

// Walks a fractional read position through the input and evaluates a Catmull-Rom curve there,
// giving one output sample per step. At rate 48000 without a glide each step is 1 and the curve
// returns the input sample itself, so the output is the input less its last two samples.
std::vector<float> resample(std::span<const float> s, double rate, const std::optional<Glide>& glide) {
    std::vector<float> out;
    if (s.size() < 3) return out;
    double pos = 0.0;
    // The curve reads up to s[i + 2], so the walk stops as soon as that would pass the end.
    for (size_t k = 0; std::floor(pos) + 2 < double(s.size()); ++k) {
        const auto i = static_cast<size_t>(std::floor(pos));
        const double t = pos - double(i);
        // The first sample has no left neighbour and stands in for it.
        const double x0 = s[i > 0 ? i - 1 : 0], x1 = s[i], x2 = s[i + 1], x3 = s[i + 2];
        out.push_back(static_cast<float>(
            x1 + 0.5 * t * ((x2 - x0) + t * ((2 * x0 - 5 * x1 + 4 * x2 - x3) + t * (3 * (x1 - x2) + x3 - x0)))));
        double step = rate / 48000.0;
        if (glide) {
            // u runs from 0 to 1 over the glide and is held at either end. An offset of -30 cents
            // thus gives a step factor of 2^(-30/1200), about 0.9828, before the start, 0.9914
            // halfway and 1 from the end on. A smaller step reads more slowly and so lowers the
            // pitch.
            const double u = std::clamp((double(k + 1) / 48000.0 - glide->start) / glide->duration, 0.0, 1.0);
            step *= std::exp2((1.0 - u) * glide->offset / 1200.0);
        }
        pos += step;
    }
    return out;
}

// Subtracting the flat run takes out what both runs share, such as the string's own drift in
// pitch, and leaves the effect of the glide.
std::vector<Deviation> deviations(const Run& detuned, const Run& flat, double a, double c) {
    std::vector<Deviation> out;
    for (const auto& p : detuned.trace) {
        // Covers 0.2 s before the glide to 1 s after it: for a = 1.5 and c = 0.3, from 1.3 to 2.8
        // s.
        if (!(a - 0.2 <= p.time && p.time <= a + c + 1.0)) continue;
        // Times are computed in floating point, hence the tolerance. A reading without a partner
        // of the same time and note is dropped.
        for (const auto& q : flat.trace)
            if (std::fabs(q.time - p.time) < 1e-9 && q.note == p.note) {
                out.push_back({p.time, double(p.cents) - double(q.cents)});
                break;
            }
    }
    return out;
}

std::optional<std::string> run(const fs::path& root, const std::optional<fs::path>& dir, std::ostream& out) {
    // The folder must exist before the first trace is written into it.
    if (dir)
        if (auto error = norve_utils::files::create_folders(*dir)) return error->about(*dir);
    if (auto error = open_strings(root, dir, out)) return error;

    out << "Low E rung out (verification/tuner)\n";
    auto loaded = calibrate::load_clip(root / LOW_E_RINGING);
    if (auto* error = std::get_if<std::string>(&loaded)) return *error;
    const auto& [low_e, rate] = std::get<calibrate::Loaded>(loaded);
    const auto low_e_plucks = plucks(low_e, rate);
    if (low_e_plucks.empty()) return std::string("low-e-ringing.wav: no pluck found");
    const double pluck = low_e_plucks[0];
    // Starts 0.3 s ahead of the pluck, or at the first sample if the pluck comes earlier than
    // that. Later sections rely on the pluck lying 0.3 s into this stretch.
    const auto tail_start = static_cast<size_t>(std::max(std::floor((pluck - 0.3) * rate), 0.0));
    // A view into low_e, not a copy, so low_e must stay alive and unchanged until the last section
    // that uses it.
    const std::span<const float> tail = std::span(low_e).subspan(std::min(tail_start, low_e.size()));
    // The re-pluck splices the string's fresh attack in after two seconds of ringing.
    const auto two_seconds = static_cast<size_t>(std::floor(2.0 * rate));
    // The splice further down takes an iterator two_seconds into the tail, which must not pass its
    // end.
    if (tail.size() < two_seconds)
        return fmt::format("{}: the re-pluck needs 2 s of ringing from 0.3 s before the pluck, and the recording holds {} s",
                           LOW_E_RINGING, fixed(double(tail.size()) / rate, 2));

    const Run ringing = detect(low_e, rate);
    if (auto error = write_trace(dir, "low-e-ringing", ringing.trace)) return error;
    const auto [before, before_notes] = shown(ringing, 0.0, pluck);
    out << fmt::format("  before the pluck: {} s shown {}\n", fixed(before, 2), notes_text(before_notes));
    // The last low E reading closes the window. Without one, end stays 0, the window is empty and
    // the line reads "never".
    double end = 0.0;
    for (const auto& p : ringing.trace)
        if (p.note == LOW_E) end = std::max(end, p.time);
    print_readout(out, "ringing low E", readout(ringing.trace, LOW_E, pluck, end, 0.6));
    constexpr std::pair<int, int> SEGMENTS[] = {{1, 4}, {4, 7}, {7, 11}};
    for (const auto& [from, to] : SEGMENTS) {
        // The window opens 0.6 s early because readout discards that much as settling. For the
        // segment 1-4, the held readings then begin exactly 1 s after the pluck.
        const Readout r = readout(ringing.trace, LOW_E, pluck + from - 0.6, pluck + to, 0.6);
        out << fmt::format("    {:>2}-{:<2} s after the pluck: wobble rms {} peak {} c, range {} c, held {}\n", from, to,
                           fixed(r.wobble ? r.wobble->rms : 0.0, 2), fixed(r.wobble ? r.wobble->peak : 0.0, 2),
                           fixed(r.range, 2), fixed(r.held.value_or(NAN), 1, Sign::Always));
    }
    follow(out, "to its end", ringing.trace, low_e, rate, pluck);

    auto electric = calibrate::load_clip(root / ELECTRIC_LOW_E);
    if (auto* error = std::get_if<std::string>(&electric)) return *error;
    const auto& [e, r] = std::get<calibrate::Loaded>(electric);
    // Half a second of silence goes in front, so the recording begins at the 0.5 s given to
    // readout as the start. At most 3.4 s of it are copied, fewer if it is shorter.
    std::vector<float> signal(static_cast<size_t>(std::floor(0.5 * r)), 0.0f);
    signal.insert(signal.end(), e.begin(), e.begin() + std::min(e.size(), static_cast<size_t>(std::floor(3.4 * r))));
    print_readout(out, "NSynth low E", readout(detect(signal, r).trace, LOW_E, 0.5, 3.4, 0.6));

    out << "A peg turned while the ringing low E rings\n";
    // The untouched signal goes through the same resampling as the turned ones, so interpolation
    // and rate are alike in both and cannot show up as a deviation.
    const Run flat = detect(resample(tail, rate, std::nullopt), 48000.0);
    if (auto error = write_trace(dir, "peg-flat", flat.trace)) return error;
    for (const auto& [name, glide] : PEG_TURNS) {
        const Run turned = detect(resample(tail, rate, glide), 48000.0);
        if (auto error = write_trace(dir, fmt::format("peg-{}", name), turned.trace)) return error;
        const auto found = deviations(turned, flat, glide.start, glide.duration);
        const GlideFit fit = glide_lag(found, glide.start, glide.offset, glide.duration);
        // The speed is the offset over the duration: -(-30) / 0.3 = 100 cents per second.
        out << fmt::format("  {:<7} {:>3} c/s: lag {:>3} ms  overshoot {} c  within 0.5 c of the end after {}\n", name,
                           fixed(-glide.offset / glide.duration, 0), fixed(fit.lag_ms, 0), fixed(fit.overshoot, 2),
                           fit.settle);
    }

    out << "A re-pluck of the ringing low E\n";
    // With the pluck 0.3 s into the tail, the join jumps from 1.7 s after the pluck back to 0.07 s
    // after it.
    std::vector<float> spliced(tail.begin(), tail.begin() + two_seconds);
    spliced.insert(spliced.end(), tail.begin() + std::min(tail.size(), static_cast<size_t>(std::floor(0.37 * rate))),
                   tail.end());
    const Run replucked = detect(spliced, rate);
    if (auto error = write_trace(dir, "re-pluck", replucked.trace)) return error;
    // Searching after 1 s passes over the original pluck near 0.3 s. If the second one is not
    // detected, the splice point itself serves as the onset.
    double onset = 2.0;
    for (double t : plucks(spliced, rate))
        if (t > 1.0) {
            onset = t;
            break;
        }
    // The reference is the last reading before the onset, or 0 if there is none.
    double previous = 0.0, move = 0.0;
    for (const auto& p : replucked.trace)
        if (p.time < onset) previous = p.cents;
    for (const auto& p : replucked.trace)
        if (onset <= p.time && p.time < onset + 0.5) move = std::max(move, std::fabs(double(p.cents) - previous));
    out << fmt::format("  largest move in the 0.5 s after it: {} c\n", fixed(move, 1));
    print_readout(out, "re-plucked low E", readout(replucked.trace, LOW_E, onset, onset + 3.0, 0.6));

    out << "The ringing low E plucked 10 dB softer, into mains hum\n";
    for (int level : {-80, -70, -60}) {
        // A fresh generator for each level repeats the same noise, so the three runs differ in the
        // strength of the hum alone.
        Random random;
        const auto hum = mains_hum(rate, hum_gain(float(level)), random, 0, tail.size());
        std::vector<float> mixed(tail.size());
        // 0.31622776 is 10^(-10/20), the 10 dB by which the string is made softer.
        for (size_t i = 0; i < tail.size(); ++i) mixed[i] = tail[i] * 0.31622776f + hum[i];
        const Run r = detect(mixed, rate);
        if (auto error = write_trace(dir, fmt::format("ring-out-hum{}", -level), r.trace)) return error;
        follow(out, fmt::format("hum at {} dBFS", level), r.trace, mixed, rate, 0.3);
    }

    out << "Silence, noise and mains hum, three seconds each\n";
    std::vector<std::pair<std::string, std::vector<float>>> alone;
    alone.emplace_back("silence", std::vector<float>(ALONE, 0.0f));
    // Shared by the three noise levels, so each continues the sequence with different noise,
    // whereas every hum below starts afresh.
    Random noise;
    // Uniform noise between -A and A has an rms of A / sqrt(3), so the amplitudes are sqrt(3)
    // times the level: 1.732 * 0.01 for -40 dBFS.
    constexpr std::pair<int, float> NOISE[] = {{-60, 0.0017320509f}, {-40, 0.017320508f}, {-20, 0.17320508f}};
    for (const auto& [level, amplitude] : NOISE) {
        std::vector<float> x(ALONE);
        for (float& v : x) v = (2.0f * noise.draw() - 1.0f) * amplitude;
        alone.emplace_back(fmt::format("white noise {} dBFS", level), std::move(x));
    }
    for (int level : {-70, -60, -55, -50}) {
        Random random;
        alone.emplace_back(fmt::format("mains hum {} dBFS", level),
                           mains_hum(48000.0f, hum_gain(float(level)), random, 0, ALONE));
    }
    // Nothing is being played in these signals, so the ideal line shows 0 seconds and no notes.
    for (const auto& [name, x] : alone) {
        const auto [seconds, notes] = shown(detect(x, 48000.0), 0.0, FAR);
        out << fmt::format("  {:<22} {} s shown {}\n", name, fixed(seconds, 2), notes_text(notes));
    }
    return std::nullopt;
}

}  // namespace tuner_bench

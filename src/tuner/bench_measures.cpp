/*
 * Turns samples into detector readings and readings into the figures of the report. detect feeds
 * the signal block by block and collects a trace of pitch points along with the blocks in which a
 * note was on display. plucks finds note onsets from the samples alone, independently of the
 * detector. readout, wobble, follow and glide_lag condense a trace, and they count on its points
 * being in time order, as detect delivers them. The remaining functions format results or store a
 * trace.
 */
#include "tuner/bench_measures.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <fmt/format.h>
#include <ostream>
#include <span>

#include "commands/number_text.hpp"
#include "norve/utils/files.hpp"

namespace tuner_bench {

namespace {

using commands::fixed;
using commands::Sign;

constexpr size_t BLOCK = 256;

// Key that orders doubles as the IEEE total order does (-NaN < -inf < ... < -0 < +0 < ... < +NaN).
int64_t total_order_key(double x) {
    // Negative doubles grow in bit pattern as they fall in value, so for them all bits but the
    // sign are flipped; positive ones stay as they are. For example, -0 becomes -1, just below the
    // 0 of +0.
    const auto bits = std::bit_cast<int64_t>(x);
    return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}
bool total_greater(double a, double b) { return total_order_key(a) > total_order_key(b); }

std::pair<double, double> cents_span(std::span<const tuner::TracePoint> points) {
    // Without points the limits stay at +inf and -inf, which is why cents_range answers 0 for an
    // empty span before subtracting.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& p : points) lo = std::min<double>(lo, p.cents), hi = std::max<double>(hi, p.cents);
    return {lo, hi};
}

double cents_range(std::span<const tuner::TracePoint> points) {
    if (points.empty()) return 0.0;
    const auto [lo, hi] = cents_span(points);
    return hi - lo;
}

}  // namespace

Run detect(std::span<const float> samples, double rate) {
    tuner::Detector detector(static_cast<float>(rate), 440.0f);
    Run run{{}, {}, double(BLOCK) / rate};
    size_t blocks = 0;
    for (size_t start = 0; start < samples.size(); start += BLOCK) {
        const size_t n = std::min(BLOCK, samples.size() - start);
        detector.push(samples.data() + start, n);
        ++blocks;
        // The detector's trace is read again after every block, so points already copied must be
        // skipped. Accepting later times alone also keeps the collected trace strictly increasing.
        for (const auto& p : detector.trace())
            if (run.trace.empty() || p.time > run.trace.back().time) run.trace.push_back(p);
        // Stamped with the end of the block: the third block at 48 kHz gives 3 * 256 / 48000 =
        // 0.016 s. A short last block counts as a full one.
        if (detector.reading().state == tuner::ReadingState::Live)
            run.shown.push_back({double(blocks) * double(BLOCK) / rate, detector.reading().note});
    }
    return run;
}

// Compares the rms of 2.5 ms frames with the recent past. At 48 kHz a frame is 120 samples, and a
// pluck in frame 200 is reported at 200 * 120 / 48000 = 0.5 s, the start of that frame.
std::vector<double> plucks(std::span<const float> samples, double rate) {
    const auto frame = static_cast<size_t>(std::max(std::trunc(0.0025 * rate), 0.0));
    std::vector<double> out;
    // Below 400 Hz the frame would be empty and the loop over it would never advance.
    if (frame == 0) return out;
    std::vector<double> level;
    for (size_t start = 0; start < samples.size(); start += frame) {
        const size_t n = std::min(frame, samples.size() - start);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += double(samples[start + i]) * samples[start + i];
        level.push_back(std::sqrt(sum / double(n)));
    }
    std::optional<size_t> last;
    // The comparison needs 16 earlier frames, so no pluck is found in the first 40 ms.
    for (size_t j = 16; j < level.size(); ++j) {
        double m = 0.0;
        // Leaves out the four frames just before j, so an attack that builds up over a few frames
        // is not measured against its own beginning.
        for (size_t k = j - 16; k <= j - 5; ++k) m = std::max(m, level[k]);
        // Needs both a minimum level and a fourfold rise: over a background of 0.004 the frame
        // must exceed 0.016, over silence 0.01.
        if (!(level[j] > 0.01 && level[j] > 4.0 * m)) continue;
        // Frames within 60 of the last accepted pluck belong to the same attack; the next can come
        // 61 frames, or 152.5 ms, later.
        if (!last || j - *last >= 61) {
            out.push_back(double(j) * double(frame) / rate);
            last = j;
        }
    }
    return out;
}

// Counts blocks in the half-open window from..to and turns them into seconds: 300 blocks at 48 kHz
// make 1.6 s.
std::pair<double, std::vector<int32_t>> shown(const Run& run, double from, double to) {
    size_t count = 0;
    std::vector<int32_t> notes;
    for (const Shown& s : run.shown)
        if (from <= s.time && s.time < to) ++count, notes.push_back(s.note);
    // unique removes equal neighbours only, so the notes must be sorted first.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return {double(count) * run.hop, notes};
}

// Measures each reading against the mean of the readings within 1 s on either side, so a slow,
// steady drift largely cancels and quick movement remains. The work grows with the square of the
// number of readings.
std::optional<Wobble> wobble(std::span<const tuner::TracePoint> readings) {
    if (readings.empty()) return std::nullopt;
    const double first = readings.front().time, last = readings.back().time;
    double sum = 0.0, peak = 0.0;
    size_t count = 0;
    for (const auto& x : readings) {
        // Readings without a full second on both sides are left out, as a lopsided mean would
        // count drift as wobble. Less than 2 s of readings therefore gives no result.
        if (!(first + 1.0 <= x.time && x.time <= last - 1.0)) continue;
        double local = 0.0;
        size_t n = 0;
        for (const auto& q : readings)
            if (std::fabs(q.time - x.time) <= 1.0) local += q.cents, ++n;
        // n is at least 1, since x lies within its own window.
        const double deviation = double(x.cents) - local / double(n);
        sum += deviation * deviation;
        peak = std::max(peak, std::fabs(deviation));
        ++count;
    }
    if (count == 0) return std::nullopt;
    return Wobble{std::sqrt(sum / double(count)), peak};
}

// Splits the window start..end into readings of the wanted note and others, then measures the
// attack and the settled part separately. With start 2.0 and settle 0.6, the held figures use
// readings from 2.6 s on.
Readout readout(std::span<const tuner::TracePoint> trace, int32_t note, double start, double end, double settle) {
    Readout r;
    std::vector<tuner::TracePoint> target, held;
    size_t window = 0;
    for (const auto& p : trace) {
        if (!(start <= p.time && p.time < end)) continue;
        ++window;
        if (p.note == note) target.push_back(p);
    }
    r.wrong = window - target.size();
    r.shown = !target.empty();
    // The steps below read target.front(), which needs at least one reading.
    if (!r.shown) return r;
    r.attack = target.front().time - start;
    // The attack spread covers the 0.3 s after the first reading, not after the pluck.
    size_t attack_points = 0;
    while (attack_points < target.size() && target[attack_points].time <= target.front().time + 0.3) ++attack_points;
    r.attack_spread = std::max(cents_range(std::span(target).first(attack_points)), 0.0);
    for (const auto& p : target)
        if (p.time >= start + settle) held.push_back(p);
    for (size_t i = 1; i < held.size(); ++i)
        r.step = std::max(r.step, std::fabs(double(held[i].cents) - double(held[i - 1].cents)));
    r.wobble = wobble(held);
    r.range = cents_range(held);
    // The note may vanish before it has settled; held then stays unset and print_readout prints a
    // dash.
    if (!held.empty()) {
        double sum = 0;
        for (const auto& p : held) sum += p.cents;
        r.held = sum / double(held.size());
    }
    return r;
}

// Finds the delay at which an ideal glide best fits the measured offsets, then judges what happens
// after the glide's end.
GlideFit glide_lag(std::span<const Deviation> deviations, double a, double b, double c) {
    // The offset is b until a + lag, then runs linearly to 0 within c seconds. With a = 1.5, b =
    // -30, c = 0.3 and lag 0.1, the model at 1.75 s is halfway, at -15.
    const auto model = [&](double t, double lag) { return (1.0 - std::clamp((t - lag - a) / c, 0.0, 1.0)) * b; };
    const auto cost = [&](double lag) {
        double sum = 0.0;
        for (const auto& d : deviations)
            if (a <= d.time && d.time <= a + c + 0.5) sum += (d.offset - model(d.time, lag)) * (d.offset - model(d.time, lag));
        return sum;
    };
    double best = 0.0;
    // Tries every millisecond by least squares. The strict comparison keeps the smallest lag on a
    // tie, so without deviations the lag is 0.
    for (int k = 1; k <= 499; ++k) {
        const double lag = k / 1000.0;
        // The total order ranks a positive NaN above every number, so such a cost gives way to any
        // finite one.
        if (total_greater(cost(best), cost(lag))) best = lag;
    }
    GlideFit fit{best * 1000.0, 0.0, "never"};
    // 500 ms is the end of the search, so a slower response is reported as 500 too.
    if (total_greater(cost(best), cost(0.5))) fit.lag_ms = 500.0;

    const double end = a + c, target = model(end, 0.0);
    const double slope = target - model(a, 0.0);
    // Overshoot counts in the direction of travel: after a glide from -30 to 0, a reading of +0.4
    // counts as 0.4, while -0.4 has merely not arrived and leaves the maximum at 0.
    const double direction = std::isnan(slope) ? NAN : slope > 0 ? 1.0 : -1.0;
    for (const auto& d : deviations)
        if (d.time > end) fit.overshoot = std::max(fit.overshoot, (d.offset - target) * direction);
    std::optional<double> settled;
    // Walks back from the last reading until one is more than 0.5 cents off, which leaves the
    // earliest time from which all later readings stay close. If the glide ends at 1.8 s and that
    // time is 2.0 s, the text is "200 ms". If the last reading itself is off, "never" remains.
    for (auto it = deviations.rbegin(); it != deviations.rend(); ++it) {
        if (!(it->time > end)) continue;
        if (std::fabs(it->offset - target) > 0.5) break;
        settled = it->time;
    }
    if (settled) fit.settle = fmt::format("{} ms", fixed((*settled - end) * 1000.0, 0));
    return fit;
}

// Values are made into text first, so a missing one can print as a dash in a column of the same
// width.
void print_readout(std::ostream& out, const std::string& label, const Readout& r) {
    const std::string attack = r.shown ? fmt::format("{} ms", fixed(r.attack * 1000.0, 0)) : "never";
    const std::string held = r.held ? fixed(*r.held, 1, Sign::Always) : "-";
    const std::string rms = r.wobble ? fixed(r.wobble->rms, 2) : "-";
    const std::string peak = r.wobble ? fixed(r.wobble->peak, 2) : "-";
    out << fmt::format(
        "  {:<18} shown {:>8}  attack {:>5} c  held {:>6} range {:>5} c  wobble rms {:>5} peak {:>5} c  step {:>4} c  "
        "wrong {}\n",
        label, attack, fixed(r.attack_spread, 1), held, fixed(r.range, 2), rms, peak, fixed(r.step, 2), r.wrong);
}

// Reports how long the low E, note 40, was followed and how loud the signal still was at its last
// reading.
void follow(std::ostream& out, const std::string& label, std::span<const tuner::TracePoint> trace,
            std::span<const float> samples, double rate, double from) {
    std::vector<tuner::TracePoint> on;
    size_t other = 0;
    for (const auto& p : trace) {
        if (p.note == 40) on.push_back(p);
        else ++other;
    }
    if (on.empty()) {
        out << fmt::format("  {:<22} never shown\n", label);
        return;
    }
    const double last = on.back().time;
    const auto d = static_cast<size_t>(std::max(std::floor(last * rate), 0.0));
    // The last reading can carry a time past the final sample, because detect counts whole blocks,
    // so the index is limited.
    const size_t m = std::min(d, samples.size());
    const auto tenth = static_cast<size_t>(std::floor(0.1 * rate));
    const size_t f = m > tenth ? m - tenth : 0;
    double energy = 0.0;
    for (size_t i = f; i < m; ++i) energy += double(samples[i]) * samples[i];
    // Mean energy of up to 0.1 s before the last reading: 0.000001 gives -60 dBFS. The divisor is
    // at least 1, so an empty stretch does not divide by zero.
    const double level = 10.0 * std::log10(energy / double(std::max<size_t>(m - f, 1)));
    std::vector<tuner::TracePoint> tail;
    // Takes the last 3 s, but nothing before from, so a note that rings briefly is not mixed with
    // readings from before its pluck.
    for (const auto& p : on)
        if (p.time >= std::max(last - 3.0, from)) tail.push_back(p);
    const Wobble w = wobble(tail).value_or(Wobble{0.0, 0.0});
    out << fmt::format(
        "  {:<22} followed to {:>5} s, {:>5} dBFS there; last 3 s: wobble rms {} peak {} c, range {} c; other notes "
        "{}\n",
        label, fixed(last, 1), fixed(level, 1), fixed(w.rms, 2), fixed(w.peak, 2), fixed(cents_range(tail), 2), other);
}

// Without a directory this does nothing and counts as success, so callers need not check whether
// traces are wanted.
std::optional<std::string> write_trace(const std::optional<std::filesystem::path>& directory, const std::string& name,
                                       std::span<const tuner::TracePoint> trace) {
    if (!directory) return std::nullopt;
    std::string text = "time,note,cents\n";
    for (const auto& p : trace) text += fmt::format("{},{},{}\n", fixed(p.time, 4), p.note, fixed(p.cents, 3));
    const auto file = *directory / fmt::format("{}.csv", name);
    if (auto error = norve_utils::files::replace_file(
            file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
        return error->about(file);
    return std::nullopt;
}

std::string note_name(int32_t note) {
    static constexpr const char* NAMES[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Division truncates toward zero, so negative notes are shifted to round down. Note 40 gives 3
    // - 1 = 2 and name 4, hence E2; note -1 gives octave -2 and name 11, hence B-2.
    const int32_t octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    return fmt::format("{}{}", NAMES[((note % 12) + 12) % 12], octave);
}

std::string notes_text(const std::vector<int32_t>& notes) { return fmt::format("[{}]", fmt::join(notes, ", ")); }

}  // namespace tuner_bench

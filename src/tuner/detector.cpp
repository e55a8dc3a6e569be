/*
 * Turns a stream of samples into a smoothed note reading and a short trace of it. push() filters
 * and decimates into a sliding history, and append() triggers hop() after every HOP kept samples.
 * hop() either rejects the window through fail_hop() or settles on a note and hands it to track(),
 * which measures the cents from phase and is the only place that makes a reading live. Both paths
 * share the confirmed note, the trend and the smoother, which lose_note() clears together, so
 * phases taken at different note frequencies are never compared.
 */
#include "tuner/detector.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuner {

namespace {

constexpr double PI = std::numbers::pi;
constexpr float SILENCE_RMS = 0.001f;       // below this nothing is analysed
constexpr float NEW_NOTE_RMS = 0.004f;      // level a note needs unless it is the confirmed one
constexpr float UNPITCHED_RMS = 0.01f;      // failing hops louder than this count as unpitched
constexpr float CONFIRMED_CLARITY = 0.7f;   // peak threshold while a note is confirmed
constexpr float NEW_CLARITY = 0.88f;        // otherwise, and for any candidate
constexpr double LOWEST_HZ = 27.0, HIGHEST_HZ = 1600.0;
constexpr double RISE = 1.001;              // magnitude growth still counted as steady
constexpr double JUMP = 1.12;               // magnitude change that resets the smoothing
// Largest change in unsmoothed cents between successive measurements that still yields a reading.
constexpr double MAX_CENTS_STEP = 4.0;

struct Geometry {
    float rate;      // at least 1
    size_t d;        // decimation factor
    float r;         // decimated rate
    size_t l0, w, n;
};

// At 48000 Hz this gives d = 4, r = 12000, l0 = ceil(444.4) = 445, w = 3 * 447 = 1341, and n =
// 2048, the first power of two not below 1788. The room beyond w keeps the circular
// autocorrelation from wrapping into the lags that are read.
Geometry geometry(float rate) {
    Geometry g{};
    g.rate = std::max(rate, 1.0f);
    g.d = size_t(std::max(1.0f, std::round(g.rate / 11025.0f)));
    g.r = g.rate / float(g.d);
    g.l0 = size_t(std::ceil(g.r / 27.0f));
    g.w = 3 * (g.l0 + 2);
    g.n = 2;
    while (g.n < g.w + g.l0 + 2) g.n *= 2;
    return g;
}

// Rounds halves away from zero, as the note and frequency rules want.
int32_t round_note(double x) { return int32_t(std::round(x)); }

}  // namespace

// Time must have advanced since the last update, because the slope divides by dt. Weights below
// their running average shrink the step through k, while stronger ones count no more than 1. A
// slope of 0 gives tau of about 0.53 s, and 20 cents per second shortens it to about 0.07 s.
void Smoother::update(double x, double t, double w) {
    const double dt = t - last_time;
    average_weight += (w - average_weight) * dt / (0.3183098861837907 + dt);
    const double k = std::min(w / average_weight, 1.0);
    slope += ((x - last_value) / dt - slope) * k * dt / (0.07957747154594767 + dt);
    last_value = x;
    last_time = t;
    const double tau = 1.0 / (2.0 * PI * (0.1 * std::abs(slope) + 0.3));
    smoothed += (x - smoothed) * k * dt / (tau + dt);
}

Detector::Detector(float rate, float reference) : fft_(geometry(rate).n) {
    const Geometry g = geometry(rate);
    input_rate_ = rate;
    reference_ = reference;
    decimation_ = g.d;
    r_ = g.r;
    l0_ = g.l0;
    window_ = g.w;
    n_ = g.n;
    // 0.2963 s is eight periods at 27 Hz, the longest stretch listen() normally asks for. The
    // extra 129 samples let it look one HOP back without shortening that stretch.
    history_length_ = std::max(size_t(std::ceil(double(r_) * 0.2962962962962963)) + 129, window_);
    const size_t lag = size_t(std::floor(r_ / 1600.0f));
    min_lag_ = lag >= 3 ? lag : 2;

    // The HOP spare slots let append() advance without moving the kept samples each time.
    history_.assign(history_length_ + HOP, 0.0f);
    frame_.assign(n_, 0.0f);
    spectrum_.assign(n_ / 2 + 1, {});
    autocorrelation_.assign(n_, 0.0f);
    nsdf_.assign(l0_ + 4, 0.0f);
    peaks_.reserve(l0_ + 4);
    // One point per hop at most, for 4.25 s, plus slack.
    trace_.reserve(size_t(std::ceil(TRACE_SECONDS * double(r_) / double(HOP))) + 4);

    // 20 Hz high-pass with two coincident poles.
    const float fs = g.rate;
    {
        // Capping at 0.45 of the rate keeps the tangent's argument below pi/2 when the rate is
        // very low.
        const float f = std::min(20.0f, 0.45f * fs);
        const float k = 1.0f / std::tan(std::numbers::pi_v<float> * f / fs), k2 = k * k;
        const float a0 = (k + 1.0f) * (k + 1.0f);
        highpass_ = {k2 / a0, -2.0f * k2 / a0, k2 / a0, 2.0f * (1.0f - k2) / a0, (k - 1.0f) * (k - 1.0f) / a0};
    }
    // Sixth-order Butterworth low-pass as three sections.
    lowpass_hz_ = std::min(0.45f * fs, std::max(0.001f, std::min(0.2f * r_, 2000.0f)));
    const float k = 1.0f / std::tan(std::numbers::pi_v<float> * lowpass_hz_ / fs), k2 = k * k;
    // These are 2 cos 15°, 2 cos 45° and 2 cos 75°, the damping terms of the three Butterworth
    // pole pairs.
    constexpr float DAMPING[3] = {1.9319f, 1.4142135f, 0.5176f};
    for (size_t s = 0; s < 3; ++s) {
        const float a0 = k2 + DAMPING[s] * k + 1.0f;
        lowpass_[s] = {1.0f / a0, 2.0f / a0, 1.0f / a0, 2.0f * (1.0f - k2) / a0, (k2 - DAMPING[s] * k + 1.0f) / a0};
    }
}

// Note numbers and phases depend on the reference, so tracking restarts. The last reading stays
// visible as held, and the trace is kept.
void Detector::set_reference(float reference) {
    reference_ = reference;
    lose_note();
}

// total_ is left running so that time() never steps back and the trace stays in time order. hop()
// then does nothing further until a whole window has been collected again.
void Detector::forget_signal() {
    history_start_ = history_count_ = 0;
    since_analysis_ = 0;
    lose_note();
}

// The reading keeps its note and cents and only drops from live to held.
void Detector::lose_note() {
    confirmed_ = false;
    candidate_present_ = false;
    candidate_count_ = 0;
    trend_ = Trend::None;
    smoother_on_ = false;
    previous_cents_present_ = false;
    if (reading_.state == ReadingState::Live) reading_.state = ReadingState::Held;
}

void Detector::push(const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        float x = highpass_.step(samples[i]);
        for (auto& section : lowpass_) x = section.step(x);
        if (countdown_ > 0) {
            --countdown_;
            continue;
        }
        // The filters above run on every input sample, including the dropped ones, since they must
        // limit the band before decimation. With a factor of 4, samples 0, 4, 8 and so on are
        // kept.
        countdown_ = decimation_ - 1;
        append(x);
    }
}

void Detector::append(float x) {
    // When full, the oldest sample is dropped first, so the count never exceeds history_length_.
    if (history_count_ == history_length_) {
        ++history_start_;
        --history_count_;
    }
    if (history_start_ + history_count_ == history_.size()) {
        // Slide the kept samples to the front; with HOP spare slots this runs once per hop.
        std::copy(history_.begin() + ptrdiff_t(history_start_),
                  history_.begin() + ptrdiff_t(history_start_ + history_count_), history_.begin());
        history_start_ = 0;
    }
    history_[history_start_ + history_count_++] = x;
    ++total_;
    if (++since_analysis_ == HOP) {
        since_analysis_ = 0;
        hop();
    }
}

// Both neighbours of i must exist. Values 0.8, 1.0, 0.9 give g = -0.3, delta = 0.167 and a height
// of about 1.004. Nearly straight triples return the sample itself, avoiding division by almost
// zero.
std::pair<float, float> Detector::interpolate(const float* values, size_t i) {
    const float a = values[i - 1], b = values[i], c = values[i + 1];
    const float g = a - 2.0f * b + c;
    if (std::abs(g) < 1e-12f) return {float(i), b};
    const float delta = std::clamp(0.5f * (a - c) / g, -0.5f, 0.5f);
    return {float(i) + delta, b - 0.25f * (a - c) * delta};
}

// Correlates the newest samples, ending `back` samples before the end, with one frequency under a
// Hann window. An empty stretch yields magnitude 0.
Detector::Listening Detector::listen(size_t back, double f) const {
    const double r = r_;
    const size_t available = history_count_ > back ? history_count_ - back : 0;
    // At least eight periods, or about 0.1 s for higher notes: 440 Hz takes 44 periods, which is
    // 1200 samples at 12000 Hz.
    const double periods = std::max(8.0, std::round(0.1 * f));
    const size_t n = std::min(size_t(std::max(0.0, std::round(periods * r / f))), available);
    const float* x = history_.data() + history_start_ + (n > 0 ? history_count_ - back - n : 0);
    const uint64_t first = total_ >= back + n ? total_ - (back + n) : 0;
    // The phase is referred to sample 0 of the whole stream, so a steady tone at exactly f gives
    // the same phase at every hop. Keeping only the fraction of a cycle preserves precision as the
    // stream grows.
    const double cycles = double(first) * f / r;
    const double phi0 = 2.0 * PI * (cycles - std::floor(cycles));
    const double omega = 2.0 * PI * f / r;
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * PI * (double(k) + 0.5) / double(n));
        const double angle = double(k) * omega + phi0;
        re += double(x[k]) * w * std::cos(angle);
        im -= double(x[k]) * w * std::sin(angle);
    }
    return {first + n / 2, std::atan2(im, re), std::hypot(re, im)};
}

// The third hop in a row without an accepted estimate turns a live reading to held, but the note
// survives until LOSE_AFTER has passed. At 12000 Hz a hop lasts 10.7 ms, so that is the 15th
// failing hop.
void Detector::fail_hop(float rms) {
    unpitched_ = rms > UNPITCHED_RMS ? unpitched_ + 1 : 0;
    ++hops_since_accept_;
    candidate_present_ = false;
    candidate_count_ = 0;
    if (hops_since_accept_ >= 3 && reading_.state == ReadingState::Live) reading_.state = ReadingState::Held;
    if (time() - last_accept_time_ > LOSE_AFTER) lose_note();
}

void Detector::hop() {
    const double t = time();
    size_t old = 0;
    while (old < trace_.size() && t - trace_[old].time > TRACE_SECONDS) ++old;
    trace_.erase(trace_.begin(), trace_.begin() + ptrdiff_t(old));

    const size_t w = window_;
    // Too little history is not a failure, so no counter changes.
    if (history_count_ < w) return;
    const float* x = newest(w);
    float energy = 0.0f;
    for (size_t j = 0; j < w; ++j) energy += x[j] * x[j];
    const float rms = std::sqrt(energy / float(w));
    if (rms <= SILENCE_RMS) return fail_hop(rms);

    const float threshold = confirmed_ ? CONFIRMED_CLARITY : NEW_CLARITY;
    std::copy(x, x + w, frame_.begin());
    std::fill(frame_.begin() + ptrdiff_t(w), frame_.end(), 0.0f);
    fft_.forward(frame_.data(), spectrum_.data());
    // The inverse transform of the power spectrum is the autocorrelation.
    for (auto& bin : spectrum_) bin = std::norm(bin);
    fft_.inverse(spectrum_.data(), autocorrelation_.data());  // already divided by N

    // Normalised square difference: 2 a(tau) / m(tau), m from the window's energy.
    const size_t l = std::min(l0_ + 2, w - 1);
    // At lag 0 this makes the value 1. Each further lag removes one sample's energy from either
    // end, matching the shrinking overlap without summing again.
    float m = 2.0f * energy;
    for (size_t tau = 0; tau <= l; ++tau) {
        nsdf_[tau] = m > 0.0f ? 2.0f * autocorrelation_[tau] / m : 0.0f;
        m = m - x[tau] * x[tau] - x[w - 1 - tau] * x[w - 1 - tau];
    }

    // Peaks: the highest point of each positive lobe after the first zero crossing.
    size_t first_zero = 0;
    while (first_zero <= l && nsdf_[first_zero] > 0.0f) ++first_zero;
    if (first_zero > l) return fail_hop(rms);
    peaks_.clear();
    bool in_lobe = false;
    size_t best = 0;
    auto keep = [&](size_t i) {
        if (i < min_lag_) return;
        const auto [lag, value] = interpolate(nsdf_.data(), i);
        peaks_.push_back({lag, value});
    };
    // Stopping before l leaves interpolate() a right-hand neighbour.
    for (size_t tau = std::max<size_t>(first_zero, 1); tau + 1 <= l; ++tau) {
        if (nsdf_[tau] > 0.0f) {
            if (!in_lobe || nsdf_[tau] > nsdf_[best]) best = tau;
            in_lobe = true;
        } else if (in_lobe) {
            keep(best);
            in_lobe = false;
        }
    }
    if (in_lobe) keep(best);
    if (peaks_.empty()) return fail_hop(rms);

    float highest = peaks_[0].value;
    for (const auto& p : peaks_) highest = std::max(highest, p.value);
    // Multiples of the period peak almost as high as the period itself, so the shortest lag close
    // to the highest wins. With 0.95 at lag 109 and 0.97 at 218, the cut is 0.873 and 109 is
    // taken.
    const float cut = 0.9f * highest;
    Peak chosen = *std::find_if(peaks_.begin(), peaks_.end(), [&](const Peak& p) { return p.value >= cut; });
    for (const auto& p : peaks_)
        if (std::abs(p.lag / (2.0f * chosen.lag) - 1.0f) < 0.04f) {
            // The doubled lag wins only when clearly better: 0.95 at 218 replaces 0.90 at 109, but
            // 0.92 would not.
            if (p.value > chosen.value + 0.03f) chosen = p;
            break;
        }
    if (chosen.lag > float(l) - 2.0f) return fail_hop(rms);
    const double f0 = double(r_) / double(chosen.lag);
    const float clarity = std::min(chosen.value, 1.0f);

    // The fundamental must really be there: a Hann-windowed DFT bin at f0.
    {
        double re = 0.0, im = 0.0, window_sum = 0.0;
        const double omega = 2.0 * PI * f0 / double(r_);
        for (size_t j = 0; j < w; ++j) {
            const double win = 0.5 - 0.5 * std::cos(2.0 * PI * (double(j) + 0.5) / double(w));
            window_sum += win;
            re += double(x[j]) * win * std::cos(omega * double(j));
            im -= double(x[j]) * win * std::sin(omega * double(j));
        }
        const double amplitude = 2.0 * std::hypot(re, im) / window_sum;
        // A sine's power is half its squared amplitude, so the fundamental must carry at least a
        // thousandth of the window's mean power.
        if (amplitude * amplitude / 2.0 < 0.001 * double(energy) / double(w)) return fail_hop(rms);
    }
    if (!(f0 >= LOWEST_HZ && f0 <= HIGHEST_HZ) || clarity < threshold) return fail_hop(rms);

    const int32_t note = round_note(12.0 * std::log2(f0 / double(reference_)) + 69.0);
    const bool same_note = confirmed_ && confirmed_note_ == note;
    // A confirmed note may ring down to the silence level, while any other note needs the higher
    // level.
    if (!(rms > (same_note ? SILENCE_RMS : NEW_NOTE_RMS))) return fail_hop(rms);

    // Accepted.
    unpitched_ = 0;
    if (same_note) {
        candidate_present_ = false;
        candidate_count_ = 0;
        return track(note, t);
    }
    // Reached only while another note is confirmed, since otherwise the threshold above was
    // already NEW_CLARITY.
    if (clarity < NEW_CLARITY) {
        candidate_present_ = false;
        candidate_count_ = 0;
        return;
    }
    candidate_count_ = candidate_present_ && candidate_note_ == note ? candidate_count_ + 1 : 1;
    candidate_present_ = true;
    candidate_note_ = note;
    if (confirmed_) {
        const int32_t jump = std::abs(note - confirmed_note_);
        // Jumps of 12, 19 and 24 semitones match the second, third and fourth harmonics, which are
        // easily mistaken for a new note, so they need more evidence. Until then the confirmed
        // note goes on being tracked.
        const uint32_t needed = (jump == 12 || jump == 19 || jump == 24) ? 8 : 3;
        if (candidate_count_ < needed) return track(confirmed_note_, t);
    } else if (candidate_count_ < 2) {
        return;
    }
    confirm(note);
    track(note, t);
}

void Detector::confirm(int32_t note) {
    // Must come first, as it clears confirmed_ along with the old note's trend and smoother.
    lose_note();
    confirmed_ = true;
    confirmed_note_ = note;
}

void Detector::track(int32_t note, double t) {
    hops_since_accept_ = 0;
    last_accept_time_ = t;
    const double fp = double(reference_) * std::exp2(double(note - 69) / 12.0);
    const Listening now = listen(0, fp);

    // The analysis one hop earlier: the stored one when it is recent, else measured now.
    const bool stored = trend_ != Trend::None && now.position < listened_.position + 129;
    const Listening previous = stored ? listened_ : listen(HOP, fp);
    const Trend previous_trend = stored ? trend_ : Trend::None;
    listened_ = now;
    trend_ = previous.magnitude * RISE >= now.magnitude ? Trend::Steady : Trend::Rising;

    // A sudden rise, such as a new pluck, restarts the smoothing. It begins again only once two
    // analyses in a row have stopped rising, which keeps the attack out of the reading.
    if (now.magnitude > JUMP * previous.magnitude) smoother_on_ = false;
    if (!smoother_on_ && !(previous_trend == Trend::Steady && now.magnitude <= previous.magnitude * RISE)) {
        previous_cents_present_ = false;
        return;
    }

    const double r = r_;
    const double dt = (double(now.position) - double(previous.position)) / r;
    // Wraps the advance into [-pi, pi); fmod keeps the sign, hence the correction below.
    double dphi = std::fmod(now.phase - previous.phase + PI, 2.0 * PI);
    if (dphi < 0.0) dphi += 2.0 * PI;
    dphi -= PI;
    // Leftover phase is the distance from fp: at 110 Hz with dt = 128 / 12000 s, 0.05 rad means
    // 0.746 Hz, or about 11.7 cents.
    const double estimate = fp + dphi / (2.0 * PI * dt);
    const double cents = 1200.0 * std::log2(estimate / fp);

    if (!previous_cents_present_) {
        previous_cents_present_ = true;
        previous_cents_ = cents;
        return;
    }
    const double before = previous_cents_;
    // Stored before the checks, so after a jump the next value is compared with the new level
    // instead of the old one.
    previous_cents_ = cents;
    // The estimate can fall to zero or below for low notes, where the logarithm is not finite.
    if (!std::isfinite(cents) || std::abs(cents - before) > MAX_CENTS_STEP ||
        previous.magnitude > JUMP * now.magnitude || std::abs(cents) > 50.0)
        return;

    const double weight = now.magnitude * previous.magnitude;
    const double time = double(now.position) / r;
    if (smoother_on_) {
        smoother_.update(cents, time, weight);
    } else {
        smoother_on_ = true;
        // Seeding the average with this weight and the slope with 0 starts the smoother calm, at
        // the measured value.
        smoother_ = {cents, time, cents, 0.0, weight};
    }
    reading_ = {note, float(smoother_.smoothed), float(fp * std::exp2(smoother_.smoothed / 1200.0)),
                ReadingState::Live};
    // Removing the oldest point at capacity keeps push_back from allocating.
    if (trace_.size() == trace_.capacity()) trace_.erase(trace_.begin());
    trace_.push_back({t, note, float(smoother_.smoothed)});
}

}  // namespace tuner

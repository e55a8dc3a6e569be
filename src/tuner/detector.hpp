// Pitch detector of the tuner, run on the editor thread over the samples of tuner::Tap.
//
// Input samples are high-passed at 20 Hz, low-passed (sixth-order Butterworth, at most
// 2 kHz) and decimated to about 11 kHz. Every 128 decimated samples an analysis hop
// estimates the period with a normalised square-difference function computed through an
// FFT autocorrelation, confirms the nearest equal-tempered note over several hops
// (2 for a first note, 3 for a change, 8 for an octave, twelfth or two-octave jump), and
// measures the deviation in cents from the phase advance of a single-frequency analysis at
// the note's exact frequency between hops. Cents are smoothed and kept in a 4.25 s trace.
//
// The constructor allocates everything; push() and the hops allocate nothing.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "dsp/fft.hpp"

namespace tuner {

struct TracePoint {
    double time;   // detector seconds
    int32_t note;  // MIDI numbering, 69 = A4
    float cents;   // within +-50
    bool operator==(const TracePoint&) const = default;
};

// Adaptive smoothing of the cents: follows fast when the value moves steadily (large slope),
// calm when it only wobbles; weights favour strong analyses.
struct Smoother {
    double last_value = 0.0, last_time = 0.0, smoothed = 0.0, slope = 0.0, average_weight = 0.0;
    void update(double value, double time, double weight);
};

enum class ReadingState : uint8_t { Held = 0, Live = 1, None = 2 };

struct Reading {
    int32_t note = 0;
    float cents = 0.0f;
    float frequency = 0.0f;  // Hz
    ReadingState state = ReadingState::None;
    bool operator==(const Reading&) const = default;
};

class Detector {
public:
    static constexpr size_t HOP = 128;            // decimated samples between analyses
    static constexpr double TRACE_SECONDS = 4.25;
    static constexpr double LOSE_AFTER = 0.15;    // seconds without an accepted estimate

    Detector(float rate, float reference);

    void push(const float* samples, size_t count);
    void push(const std::vector<float>& samples) { push(samples.data(), samples.size()); }

    // A new A4 (Hz): the note must be confirmed again.
    void set_reference(float reference);
    // Forget the signal after a gap in the input: history emptied, note lost.
    void forget_signal();

    const Reading& reading() const { return reading_; }
    // The note the detector has settled on, and the one waiting for enough hops to replace it.
    std::optional<int32_t> confirmed_note() const { return confirmed_ ? std::optional(confirmed_note_) : std::nullopt; }
    std::optional<int32_t> candidate_note() const { return candidate_present_ ? std::optional(candidate_note_) : std::nullopt; }
    uint32_t candidate_hops() const { return candidate_count_; }
    const std::vector<TracePoint>& trace() const { return trace_; }  // oldest first
    uint64_t unpitched_count() const { return unpitched_; }
    float decimated_rate() const { return r_; }
    uint64_t total_decimated() const { return total_; }
    double time() const { return double(total_) / double(r_); }
    float input_rate() const { return input_rate_; }
    float reference() const { return reference_; }

    // Constants derived from the rate.
    size_t decimation() const { return decimation_; }
    size_t longest_period() const { return l0_; }
    size_t window() const { return window_; }
    size_t fft_size() const { return n_; }
    size_t history_length() const { return history_length_; }
    size_t minimum_lag() const { return min_lag_; }
    float lowpass_frequency() const { return lowpass_hz_; }

    // Parabolic refinement of values[i] from its neighbours: (position, height).
    static std::pair<float, float> interpolate(const float* values, size_t i);

private:
    struct Biquad {  // transposed direct form II
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        float step(float x) {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct Listening {
        uint64_t position;  // centre, decimated samples
        double phase;
        double magnitude;
    };
    enum class Trend : uint8_t { Rising = 0, Steady = 1, None = 2 };
    struct Peak {
        float lag;
        float value;
    };

    void append(float x);
    void hop();
    void fail_hop(float rms);
    void track(int32_t note, double t);
    void confirm(int32_t note);
    void lose_note();
    Listening listen(size_t back, double frequency) const;
    const float* newest(size_t count) const { return history_.data() + history_start_ + history_count_ - count; }

    // note candidate
    bool candidate_present_ = false;
    int32_t candidate_note_ = 0;
    uint32_t candidate_count_ = 0;
    // smoother and previous cents
    bool smoother_on_ = false;
    Smoother smoother_{};
    bool previous_cents_present_ = false;
    double previous_cents_ = 0.0;
    // history: the newest history_length_ samples, contiguous from history_start_
    std::vector<float> history_;
    size_t history_start_ = 0, history_count_ = 0;
    // analysis buffers
    std::vector<float> frame_;
    std::vector<std::complex<float>> spectrum_;
    std::vector<float> autocorrelation_;
    std::vector<float> nsdf_;
    std::vector<Peak> peaks_;
    std::vector<TracePoint> trace_;
    // confirmed note and what is shown
    bool confirmed_ = false;
    int32_t confirmed_note_ = 0;
    Reading reading_{};
    // the last single-frequency analysis
    Listening listened_{0, 0.0, 0.0};
    Trend trend_ = Trend::None;
    dsp::fft::RealFft<float> fft_;
    // decimation
    size_t decimation_ = 1, countdown_ = 0;
    // sizes and counters
    size_t history_length_ = 0;
    uint64_t total_ = 0, since_analysis_ = 0;
    size_t window_ = 0, min_lag_ = 0, l0_ = 0, n_ = 0;
    uint64_t hops_since_accept_ = 0;
    double last_accept_time_ = -std::numeric_limits<double>::infinity();
    uint64_t unpitched_ = 0;
    // input side
    float input_rate_ = 0.0f;
    Biquad highpass_{};
    Biquad lowpass_[3]{};
    float lowpass_hz_ = 0.0f;
    float r_ = 0.0f;
    float reference_ = 440.0f;
};

}  // namespace tuner

// The amplifier's reverb, one per stereo path, run in place on the path's buffer between the
// amplifier and the cabinet. The wet signal is an early-reflection diffuser loop plus a
// 16-line feedback delay network whose loop filters split each line into three bands with
// their own decay times (the highs ring longest), followed by a fixed output equaliser.
// "Reverb Mix" blends it in with constant power; "Reverb Time" sets the decay (1 s .. 10 s).
// The path index picks which half of the network is heard, which decorrelates left and right.
//
// Delay lengths are given at 48 kHz and scaled to the rate. Buffers are sized for the rate
// they are built or prepared for (a higher rate grows them in prepare(), which never runs on
// the audio thread); a reset at the same rate allocates and zeroes no more than that rate needs.
// A line's buffer starts as untouched zeroed memory (dsp/zeroed.hpp) and remembers how far
// it was ever written, so a reset clears only what the audio wrote since the last clearing:
// building, preparing and resetting a reverb that never ran touches none of its lines.
// process() runs each stage in chunks no longer than its own shortest delay (the early loop's
// and the network's apart): within such a chunk every delayed value read was written before
// the chunk began, so each stage (filter, allpass, the network's lines) can run over the
// whole chunk in turn instead of sample by sample, with identical results. The output chains, which nothing feeds back from, run over
// segments of several chunks at once, their sections skewed in vector lanes. The vector
// kernels (dsp/reverb_kernels.hpp) exist once per vector level, laid out for its registers.
//
// While both paths carry the same signal, their reverbs differ only in which half of the
// network they hear: process_shared() runs one reverb's filters, early loop and network for
// both and leaves the other reverb only its own output chain; when the signals part again,
// follow() gives the other reverb the shared network's state, so it goes on exactly as if it
// had run all along.
//
// Threads: construction, prepare() and reset() where the engine is built or reset;
// configure(), process(), process_shared() and follow() on the audio thread, allocation-free. A block whose output is
// not finite clears the reverb afterwards, so a single bad block cannot leave a tail of NaN.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/filters.hpp"
#include "dsp/wider_vectors.hpp"
#include "dsp/zeroed.hpp"

namespace dsp::reverb {

// The longest run of samples the stages process at once.
inline constexpr size_t CHUNK = 64;
// The longest run of samples the output chains process at once.
inline constexpr size_t SEGMENT = 4 * CHUNK;

// Samples at 48 kHz to samples at a rate: single precision, half away from zero, at least 1.
size_t scaled_length(size_t samples_at_48k, float rate);

// The circular buffer under the allpasses and delays. Its storage grows to the longest rate
// prepared so far (real size, not reserved capacity, so copies keep the room too); `length`
// is the part in use at the current rate. Every writer raises `written` to the length, so
// buffer values from `written` on are zero.
struct Line {
    std::vector<float, Zeroed<float>> buffer;
    size_t length = 1;
    size_t position = 0;
    size_t written = 0;

    Line(size_t samples_at_48k, float rate);
    void prepare(size_t samples_at_48k, float rate);
    void reset();
    // The used part, the length and the position of a line of the same rate: no allocation.
    void take(const Line& from);
    void mark_written() { written = std::max(written, length); }
};

struct Allpass : Line {
    float gain = 0.7f;

    using Line::Line;

    float step(float x) {
        mark_written();
        const float d = buffer[position];
        const float w = x - gain * d;
        buffer[position] = w;
        position = position + 1 == length ? 0 : position + 1;
        return d + gain * w;
    }
    // n <= length samples at once, in place: the same as n calls of step().
    void process(float* x, size_t n);
};

// Returns exactly `length` samples old values: read, then write, then advance.
struct Delay : Line {
    using Line::Line;

    float step(float x) {
        mark_written();
        const float d = buffer[position];
        buffer[position] = x;
        position = position + 1 == length ? 0 : position + 1;
        return d;
    }
    // For n <= length: the next n values step() would return, without advancing.
    void peek(float* out, size_t n) const;
    // Writes n <= length values as n step() calls would, and advances.
    void push(const float* in, size_t n);
};

// Early reflections: three allpasses, then the loop's low-passed return through three more
// allpasses and a delay back to the input.
struct Early {
    std::array<Allpass, 3> chain_a;
    std::array<Allpass, 3> chain_b;
    Delay loop;
    filters::FirstOrder lowpass;  // 1,000 Hz
    float loop_gain = 0.7f;
    float feedback = 0.0f;

    explicit Early(float rate);
    void prepare(float rate);
    void reset();
    // Returns the output of chain A; advances the loop.
    float step(float g) {
        float e = g + feedback;
        for (Allpass& a : chain_a) e = a.step(e);
        float t = lowpass.step(loop_gain * e);
        for (Allpass& b : chain_b) t = b.step(t);
        feedback = loop.step(t);
        return e;
    }
    // n <= min(CHUNK, shortest()) samples: e[t] = step(g[t]).
    void process(const float* g, float* e, size_t n);
    size_t shortest() const;
    void take(const Early& from);
};

// The fixed equaliser before the early loop and the network.
struct InputChain {
    filters::Biquad cut_500, boost_2000;
    filters::FirstOrder lowpass_4000;

    void design(float rate);
    void reset();
    float step(float x) { return lowpass_4000.step(boost_2000.step(cut_500.step(x))); }
};

// The input chain stepped over n samples of x into g while the network runs its own samples:
// its recursions wait on each other, sample after sample, and overlap the lines' arithmetic.
struct Alongside {
    InputChain* chain = nullptr;
    const float* x = nullptr;
    float* g = nullptr;
    size_t n = 0;
};

struct Network {
    static constexpr size_t LINES = 16;
    static constexpr std::array<size_t, LINES> LENGTHS_AT_48K{
        2048, 2187, 3125, 2401, 1331, 2197, 4913, 6859, 8191, 841, 961, 1369, 1681, 1849, 2209, 2809};

    // The lines' band sections and gains, lines across (entry i belongs to line i), so a chunk
    // runs them as 16-lane vectors straight from here. Section k of a line is a
    // filters::FirstOrder: high-pass 1 kHz, low-pass 1 kHz, high-pass 500 Hz, low-pass 500 Hz.
    struct Bands {
        alignas(64) float b0[4][LINES]{}, b1[4][LINES]{}, a1[4][LINES]{}, x1[4][LINES]{}, y1[4][LINES]{};
        alignas(64) float high[LINES]{}, mid[LINES]{}, low[LINES]{};

        // Section k of line i, as FirstOrder::step.
        float step(size_t k, size_t i, float x) {
            const float y = b0[k][i] * x + b1[k][i] * x1[k][i] - a1[k][i] * y1[k][i];
            x1[k][i] = x;
            y1[k][i] = y;
            return y;
        }
    };

    std::vector<Delay> lines;
    std::array<size_t, LINES> lengths{};
    Bands bands;
    alignas(64) std::array<float, LINES> feedback{};
    float output_scale = 0.225f;

    explicit Network(float rate);
    void prepare(float rate);
    void set_decay(float time, float rate);
    void reset();
    // Advances every line by one sample with input g; returns the even (0) and odd (1) tap sums.
    std::array<float, 2> step(float g);
    // n <= min(CHUNK, shortest()) samples: even[t], odd[t] = step(g[t]); along.n <= n. Every
    // vector level the processor runs gives the same bits.
    void process(const float* g, float* even, float* odd, size_t n, Alongside along = {},
                 VectorLevel level = widest_vector_level());
    size_t shortest() const;
    void take(const Network& from);
};

// The fixed equaliser after the wet sum, one per side: its input differs between sides.
struct OutputChain {
    filters::Biquad boost_500, cut_2000;
    filters::FirstOrder highpass_40;
    filters::Biquad cut_250, boost_1000;
    filters::FirstOrder cross_high_1, cross_low_1;
    filters::Biquad cross_high_2, cross_low_2;
    float high_level = 0.630957365f;  // -4 dB
    filters::FirstOrder lowpass_4500;

    void design(float rate);
    void reset();
    float step(float w) {
        float u = boost_500.step(w);
        u = cut_2000.step(u);
        u = highpass_40.step(u);
        u = cut_250.step(u);
        u = boost_1000.step(u);
        const float high = cross_high_2.step(cross_high_1.step(u));
        const float low = cross_low_2.step(cross_low_1.step(u));
        return lowpass_4500.step(high_level * high + low);
    }
};

// Steps one or two output chains over n samples, y[c][t] = chains[c]->step(w[c][t]) to the
// bit, at any vector level the processor runs. The chain's ten sections run skewed in vector
// lanes: at tick k the section at depth d in the chain steps sample k - d, so the sections'
// recursions overlap instead of following one another (two chains side by side). y may
// alias w.
void process_chains(OutputChain* const* chains, size_t count, const float* const* w, float* const* y, size_t n,
                    VectorLevel level = widest_vector_level());

// Raw "Reverb Mix" and "Reverb Time" values (0..10).
struct Settings {
    float mix = 0.0f;
    float time = 5.0f;
    bool operator==(const Settings&) const = default;
};

class Reverb {
public:
    // side: the path index; any non-zero value hears the even lines, 0 the odd ones.
    Reverb(int side, float sample_rate);

    // New rate: every filter and line rebuilt, configured with the stored settings, reset.
    // Allocates only when the rate needs longer lines than any prepared before.
    void prepare(float sample_rate, size_t max_block);
    // Falling to mix 0 resets the tail.
    void configure(const Settings& settings);
    // Every buffer, position, feedback value and filter state to zero; settings stay.
    void reset();
    // The part of every line in use at this rate, zeroed memory (dsp/zeroed.hpp); not for
    // the audio thread.
    void visit_buffers(BufferVisitor& visit);
    // In place; a mix of 0 or an empty block leaves the buffer and the state untouched.
    void process(std::span<float> samples);
    void process(float* samples, size_t n) { process(std::span<float>(samples, n)); }
    // Both sides at once while they carry the same signal (other_samples equal to samples):
    // this reverb's network runs once and feeds both output chains; the other reverb's
    // filters, early loop and network are not advanced. Both must have the same rate and
    // settings. A non-finite output on either side clears both reverbs.
    void process_shared(float* samples, Reverb& other, float* other_samples, size_t n);
    // Takes the input filters, early loop and network of a reverb of the same rate (the one
    // that ran them in process_shared); the output chain stays this reverb's own.
    void follow(const Reverb& leader);

    // The vector level of the network and output chain kernels: the widest the processor
    // runs unless set (benchmarks and tests compare the levels; each gives the same bits).
    void use_vectors(VectorLevel level) { vectors_ = level; }

    const Settings& settings() const { return settings_; }
    int side() const { return side_; }
    float sample_rate() const { return sample_rate_; }
    // Whether the wet signal is heard at all; at mix 0 process() leaves the block alone.
    bool heard() const { return amount_ > 0.0f; }

private:
    // Tests read the delay network, the early loop and the mix amount through it.
    friend struct ReverbView;

    void design_filters();
    // The shared body of process() and process_shared() (other may be null).
    void run(float* samples, Reverb* other, float* other_samples, size_t n);

    Early early_;
    Network network_;
    Settings settings_;
    int side_;
    float sample_rate_;
    float amount_ = 0.0f;
    float norm_ = 1.0f;  // sqrt((1 - m)^2 + m^2): constant-power blend
    VectorLevel vectors_ = widest_vector_level();
    InputChain input_;
    OutputChain output_;
};

}  // namespace dsp::reverb

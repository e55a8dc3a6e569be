// Zero-latency partitioned convolution of one path with a cabinet impulse response.
//
// The response is cut into partitions whose spectra are prepared once in an immutable,
// shared Response. The near part, the first 2 x FAR_SIZE taps, uses partitions of B taps
// (FFTs of 2B): whole aligned blocks of B samples are convolved entirely in the frequency
// domain; a partial block is computed sample by sample, the first partition as a B-tap dot
// product in the time domain and all older near partitions once at the block start as a
// precomputed "tail". Both paths give the same output up to rounding, so callers may mix
// block sizes freely; output sample n always contains tap 0 times input sample n.
//
// The far part, every tap from 2 x FAR_SIZE on, uses partitions of FAR_SIZE taps (FFTs of
// 2 x FAR_SIZE), so a long response costs a few large transforms instead of thousands of
// small products. Its output for one period of FAR_SIZE samples needs only input that ended a
// period earlier, so the work for it is spread over the B-sample blocks of the period before:
// the products partition by partition over the period, the inverse transform (and the forward
// transform of the period just heard) in its last block. No block carries all of it. The
// spectra of past periods do not depend on the response, so they are kept whatever plays.
//
// A new response fades in linearly over one block of B samples, at the next block start (the
// newest response handed over wins), with every partition at work on the whole input history
// from that block on. For one with far partitions the fade block computes its output for the
// rest of the period from the kept spectra at once (one pass over its far partitions and one
// inverse transform); the products for the period after are spread over the blocks left.
// Spectra are stored as separate real and imaginary arrays so the per-partition multiply-add
// vectorises.
//
// Two convolvers that play the same response on the same signal compute the same output, so
// an owner may run one of them and copy its output (plays_like() tells when that holds at a
// block start); follow() then brings the idle one up to the other's input history.
//
// Buffers that must start as zeros (the input windows, the near history, the far part's
// accumulators and outputs) come from zeroed memory (dsp/zeroed.hpp), so building a
// convolver touches none of their pages; the far history's pages are touched one period at a
// time as it fills, and the far outputs' only while a response with far partitions plays.
//
// Threads: Response is built off the audio thread (it allocates). A Convolver allocates
// everything in its constructor; process(), set_response(), reset(), plays_like() and
// follow() run on the audio thread and never allocate, lock or make system calls.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "dsp/fft.hpp"
#include "dsp/wider_vectors.hpp"
#include "dsp/zeroed.hpp"

namespace dsp::convolver {

// Far partition size; the far part starts at twice this tap. Convolvers whose B is above half
// of it keep every partition near.
inline constexpr size_t FAR_SIZE = 4096;

// First far tap for a partition size B (none: every tap is near).
size_t far_start(size_t b);
// Floats a spectrum's real (or imaginary) part of `bins` bins takes in the convolver's
// buffers: padded to whole 64-byte lines, so each part starts on one and the partition sums
// run in whole vectors at every level.
size_t spectrum_stride(size_t bins);
inline constexpr size_t FAR_STRIDE = (FAR_SIZE + 1 + 15) / 16 * 16;

class Response {
public:
    // taps: the impulse response; b: partition size, a power of two (the engine uses 16..64).
    Response(std::span<const float> taps, size_t b);

    size_t partition_size() const { return b_; }
    // Near partitions (B taps each, covering at most far_start(B) taps).
    size_t partitions() const { return partitions_; }
    size_t bins() const { return b_ + 1; }
    // Near partition l's spectrum, B + 1 bins as real and imaginary parts (each padded to
    // spectrum_stride(bins()), the partitions one after another).
    const float* re(size_t l) const { return spectra_.data() + l * 2 * spectrum_stride(bins()); }
    const float* im(size_t l) const { return re(l) + spectrum_stride(bins()); }
    // The first B taps in reverse order (head[B - 1 - k] = tap k), zero-padded at the front.
    const float* head() const { return head_.data(); }
    // Far partitions (FAR_SIZE taps each, from far_start(B) on): FAR_SIZE + 1 bins.
    size_t far_partitions() const { return far_partitions_; }
    const float* far_re(size_t j) const { return far_spectra_.data() + j * 2 * FAR_STRIDE; }
    const float* far_im(size_t j) const { return far_re(j) + FAR_STRIDE; }

private:
    size_t b_;
    size_t partitions_;
    size_t far_partitions_ = 0;
    std::vector<float> spectra_;
    std::vector<float> head_;
    std::vector<float> far_spectra_;
};

class Convolver {
public:
    // b: partition size (power of two >= 1); p: room in partitions of B (at least one is
    // kept): the response is played up to about p x B taps (whole far partitions). level:
    // the vector kernels (no wider than the processor's widest); every level computes the same
    // bits, another than the widest is for the benchmarks and the tests that compare them.
    Convolver(size_t b, size_t p, VectorLevel level = widest_vector_level());

    // Hands a response to the audio path: at once on a fresh or cleared convolver, else with
    // a crossfade (see above).
    void set_response(std::shared_ptr<const Response> response);
    // Convolves n samples in place.
    void process(float* samples, size_t n);
    // Forgets the input (when the path's cabinet is switched off); responses waiting to fade
    // in become current at once.
    void reset();
    // Every zeroed buffer the audio thread writes (dsp/zeroed.hpp); not for the audio thread.
    // The far history too: a long response chosen while playing must not make the audio
    // thread wait for its pages (it is a few megabytes at the highest rates).
    void visit_buffers(BufferVisitor& visit);

    // Both convolvers play the same response with no other waiting or fading in, so the same
    // input gives the same output. Responses with far partitions are never shared: handing
    // their far history over would be one large copy on the audio thread.
    bool plays_like(const Convolver& other) const;
    // Takes the input history of a convolver of the same sizes that plays the same response
    // (the one that ran while this one stood idle); this convolver's responses stay. Only
    // the spectra the current response reaches are copied, so a longer response chosen
    // right afterwards hears less of the past than the leader would.
    void follow(const Convolver& leader);

    size_t partition_size() const { return b_; }
    // The room in partitions of B, as constructed (near and far together).
    size_t delay_length() const { return room_; }
    const std::shared_ptr<const Response>& current() const { return current_; }

private:
    // The far part's state: input window, spectra of past periods, and the accumulator and
    // outputs of the current response ([0]) and of one fading in ([1], computed in the fade
    // block and then swapped into [0]).
    using Buffer = std::vector<float, Zeroed<float>>;
    struct Far {
        size_t partitions = 0;  // room, in far partitions
        size_t ring = 1;        // spectra kept: one more than the room, see prime()
        size_t ticks = 1;       // blocks of B per period
        size_t tick = 0;        // the next block's index in the period
        VectorLevel level = VectorLevel::plain;
        fft::RealFft<float> fft{2};
        Buffer window;          // 2 x FAR_SIZE: previous period, current period
        // `ring` spectra of FAR_SIZE + 1 bins (FAR_STRIDE apart); head is the newest, of the last complete period
        // and the one before; a slot is read only after it was written (history says how many).
        Buffer delay_re, delay_im;
        size_t head = 0, history = 0;
        // Sums for the next period's output and how many partitions they hold.
        Buffer acc_re[2], acc_im[2];
        size_t done[2] = {0, 0};
        Buffer time;    // 2 x FAR_SIZE
        Buffer out[2];  // FAR_SIZE each: this period's output
        // out[w] holds only zeros: clearing it again would write (and so touch) every page
        // of an output that short responses never fill.
        bool out_silent[2] = {true, true};
        void silence_out(size_t w) {
            if (!out_silent[w]) std::fill(out[w].begin(), out[w].end(), 0.0f);
            out_silent[w] = true;
        }
        // Adds far partitions [from, to) of the response into sum w, partition j meeting the
        // spectrum j periods older than ring slot `newest`.
        void accumulate(size_t w, const Response& response, size_t from, size_t to, size_t newest);
        // Sum w becomes out[w], and an empty sum starts.
        void emit(size_t w);
        void clear_sum(size_t w) {
            std::fill(acc_re[w].begin(), acc_re[w].end(), 0.0f);
            std::fill(acc_im[w].begin(), acc_im[w].end(), 0.0f);
            done[w] = 0;
        }
    };

    void push_input();
    void multiply(const Response& response, size_t skip);
    void inverse_into(float* target);
    bool plays_far(const Response& response) const { return far_.partitions > 0 && response.far_partitions() > 0; }
    // Adds the far part's output for this block (which: 0 current, 1 fading in).
    void add_far(float* target, const Response& response, size_t which) const;
    // Prepares slot [1] for a response about to fade in or become current: its far output for
    // the rest of this period from the kept spectra, and an empty sum for the next period.
    void prime(const Response& response);
    // After `response` (primed) became current.
    void became_current();
    void make_current(std::shared_ptr<const Response> response);
    // One block of B input samples completed: the far part's share of work.
    void far_tick(const float* block);
    void clear_far();

    size_t b_;
    size_t stride_;                              // spectrum_stride(B + 1)
    VectorLevel level_;
    size_t room_;
    size_t near_length_;                         // spectra in the near ring
    fft::RealFft<float> fft_;
    Buffer window_;                              // 2B: previous block, current block
    Buffer delay_re_, delay_im_;                 // delay_length spectra of B + 1 bins, stride_ apart
    size_t head_index_ = 0;
    size_t history_ = 0;
    std::vector<float> acc_re_, acc_im_;         // B + 1 (stride_ with the padding)
    std::vector<float> time_;                    // 2B
    std::vector<float> block_out_;               // B
    std::vector<float> incoming_out_;            // B
    std::vector<float> current_tail_, incoming_tail_;  // B
    std::vector<float> head_out_, incoming_head_out_;  // B: head sums of a partial run
    size_t fill_ = 0;
    Far far_;
    // current (playing), incoming (fading in during the current partial block), pending
    // (waiting for the next block start).
    std::shared_ptr<const Response> current_, incoming_, pending_;
};

}  // namespace dsp::convolver

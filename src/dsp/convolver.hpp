// Zero-latency partitioned convolution of one path with a cabinet impulse response.
//
// The response is cut into partitions of B taps whose spectra (FFTs of 2B) are prepared
// once in an immutable, shared Response. Whole aligned blocks of B samples are convolved
// entirely in the frequency domain. A partial block is computed sample by sample: the
// first partition as a B-tap dot product in the time domain, all older partitions once at
// the block start as a precomputed "tail". Both paths give the same output up to rounding,
// so callers may mix block sizes freely; output sample n always contains tap 0 times input
// sample n.
//
// A new response fades in linearly over one block of B samples. Spectra are stored as
// separate real and imaginary arrays so the per-partition multiply-add vectorises.
//
// Two convolvers that play the same response on the same signal compute the same output, so
// an owner may run one of them and copy its output (plays_like() tells when that holds at a
// block start); follow() then brings the idle one up to the other's input history.
//
// Threads: Response is built off the audio thread (it allocates). A Convolver allocates
// everything in its constructor; process(), set_response(), reset(), plays_like() and
// follow() run on the audio thread and never allocate, lock or make system calls.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "dsp/fft.hpp"

namespace dsp::convolver {

class Response {
public:
    // taps: the impulse response; b: partition size, a power of two (the engine uses 16..64).
    Response(std::span<const float> taps, size_t b);

    size_t partition_size() const { return b_; }
    size_t partitions() const { return partitions_; }
    size_t bins() const { return b_ + 1; }
    // Partition l's spectrum, B + 1 bins as real and imaginary parts.
    const float* re(size_t l) const { return spectra_.data() + l * 2 * bins(); }
    const float* im(size_t l) const { return re(l) + bins(); }
    // The first B taps in reverse order (head[B - 1 - k] = tap k), zero-padded at the front.
    const float* head() const { return head_.data(); }

private:
    size_t b_;
    size_t partitions_;
    std::vector<float> spectra_;
    std::vector<float> head_;
};

class Convolver {
public:
    // b: partition size (power of two >= 1); p: delay-line length in partitions (at least
    // one is kept), which is also the most partitions of a response that are played.
    Convolver(size_t b, size_t p);

    // Hands a response to the audio path: at once on a fresh or cleared convolver, else at
    // the next block start with a crossfade.
    void set_response(std::shared_ptr<const Response> response);
    // Convolves n samples in place.
    void process(float* samples, size_t n);
    // Forgets the input (when the path's cabinet is switched off); responses waiting to fade
    // in become current at once.
    void reset();

    // Both convolvers play the same response with no other waiting or fading in, so the same
    // input gives the same output.
    bool plays_like(const Convolver& other) const;
    // Takes the input history of a convolver of the same sizes that plays the same response
    // (the one that ran while this one stood idle); this convolver's responses stay. Only
    // the spectra the current response reaches are copied, so a longer response chosen
    // right afterwards hears less of the past than the leader would.
    void follow(const Convolver& leader);

    size_t partition_size() const { return b_; }
    size_t delay_length() const { return delay_length_; }
    const std::shared_ptr<const Response>& current() const { return current_; }

private:
    void push_input();
    void multiply(const Response& response, size_t skip);
    void inverse_into(float* target);
    float head_dot(const Response& response, size_t i) const;

    size_t b_;
    size_t delay_length_;
    fft::RealFft<float> fft_;
    std::vector<float> window_;                  // 2B: previous block, current block
    std::vector<float> delay_re_, delay_im_;     // delay_length spectra of B + 1 bins
    size_t head_index_ = 0;
    size_t history_ = 0;
    std::vector<float> acc_re_, acc_im_;         // B + 1
    std::vector<float> time_;                    // 2B
    std::vector<float> block_out_;               // B
    std::vector<float> incoming_out_;            // B
    std::vector<float> current_tail_, incoming_tail_;  // B
    size_t fill_ = 0;
    std::shared_ptr<const Response> current_, incoming_, pending_;
};

}  // namespace dsp::convolver

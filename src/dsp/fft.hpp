// Power-of-two real FFT in single or double precision.
//
// A plan is made once (it allocates its tables and work buffer; never on the audio thread)
// and then executed any number of times without allocating. forward() turns n real samples
// into n/2 + 1 complex bins, unnormalised; inverse() turns n/2 + 1 bins back into n real
// samples scaled by 1/n, so inverse(forward(x)) == x up to rounding. A plan holds scratch
// space: one plan serves one thread at a time.
//
// The spectrum can also be read and written as separate real and imaginary arrays of
// n/2 + 1 values (forward_split, inverse_split), the layout the convolver multiplies in.
//
// The twiddle and bit-reversal tables depend only on n: plans of one size share one set,
// made by the first of them and kept while any lives (an engine makes several equal plans).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/wider_vectors.hpp"
#include "dsp/zeroed.hpp"

namespace dsp::fft {

struct Work;  // a plan's tables and work sequence as its single-precision kernels take them

template <typename T>
class RealFft {
public:
    // n: a power of two, at least 2. Single precision runs the kernels of the vector level
    // (no wider than the processor's widest); a level given on purpose is for the benchmarks
    // and the tests that compare them, all levels compute the same bits.
    explicit RealFft(size_t n, VectorLevel level = widest_vector_level());

    size_t size() const { return n_; }
    size_t bins() const { return n_ / 2 + 1; }

    void forward(const T* in, std::complex<T>* out);
    void inverse(const std::complex<T>* in, T* out);
    void forward_split(const T* in, T* re, T* im);
    // out must not overlap re or im (it holds intermediate values on the way).
    void inverse_split(const T* re, const T* im, T* out);
    // The work sequence, zeroed memory (dsp/zeroed.hpp).
    void visit_buffers(BufferVisitor& visit) {
        visit(re_.data(), re_.size());
        visit(im_.data(), im_.size());
    }

private:
    // Bins k written to re[k * stride], im[k * stride] (stride 2 over a std::complex array).
    void forward_strided(const T* in, T* re, T* im, size_t stride);
    void inverse_strided(const T* re, const T* im, size_t stride, T* out);
    // In-place complex FFT of the half-length sequence held in re_/im_ in bit-reversed order,
    // leaving it in natural order; conjugate twiddles when Inverse.
    template <bool Inverse>
    void transform();
    Work work();

    struct Tables {
        // Twiddles of the stage joining pairs h apart at [h, 2h): exp(-2 pi i j / 2h), j < h,
        // so each stage reads its own contiguously.
        std::vector<T> twiddle_re, twiddle_im;
        std::vector<T> post_re, post_im;  // exp(-2 pi i k / n), k <= half
        std::vector<uint32_t> bit_reverse;
    };
    static Tables make_tables(size_t n);
    // The shared tables of size n (made here when no plan of that size lives).
    static std::shared_ptr<const Tables> tables_for(size_t n);

    size_t n_;
    size_t half_;
    VectorLevel level_;
    std::shared_ptr<const Tables> tables_;
    std::vector<T, Zeroed<T>> re_, im_;  // the half-length work sequence, written before read
};

extern template class RealFft<float>;
extern template class RealFft<double>;

}  // namespace dsp::fft

// Power-of-two real FFT in single or double precision.
//
// A plan is made once (it allocates its tables and work buffer; never on the audio thread)
// and then executed any number of times without allocating. forward() turns n real samples
// into n/2 + 1 complex bins, unnormalised; inverse() turns n/2 + 1 bins back into n real
// samples scaled by 1/n, so inverse(forward(x)) == x up to rounding. A plan holds scratch
// space: one plan serves one thread at a time.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp::fft {

template <typename T>
class RealFft {
public:
    explicit RealFft(size_t n);  // n: a power of two, at least 2

    size_t size() const { return n_; }
    size_t bins() const { return n_ / 2 + 1; }

    void forward(const T* in, std::complex<T>* out);
    void inverse(const std::complex<T>* in, T* out);

private:
    // In-place complex FFT of the half-length sequence; conjugate twiddles when inverse.
    void transform(std::complex<T>* data, bool inverse) const;

    size_t n_;
    size_t half_;
    std::vector<std::complex<T>> twiddles_;  // exp(-2 pi i j / half), j < half / 2
    std::vector<std::complex<T>> post_;      // exp(-2 pi i k / n), k <= half
    std::vector<uint32_t> bit_reverse_;
    std::vector<std::complex<T>> work_;
};

extern template class RealFft<float>;
extern template class RealFft<double>;

}  // namespace dsp::fft

#include "dsp/fft.hpp"

#include <cmath>
#include <numbers>

#include "norve/core/fail.hpp"

namespace dsp::fft {

namespace {
// Plain complex arithmetic: std::complex's operator* checks for NaN/inf corner cases on
// every product, which costs more than the butterfly itself.
template <typename T>
inline std::complex<T> mul(std::complex<T> a, std::complex<T> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
template <typename T>
inline std::complex<T> mul_conj(std::complex<T> a, std::complex<T> b) {  // a * conj(b)
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}
}  // namespace

template <typename T>
RealFft<T>::RealFft(size_t n) : n_(n), half_(n / 2) {
    if (n < 2 || (n & (n - 1)) != 0) norve_core::fail("FFT length must be a power of two of at least 2");
    twiddles_.resize(half_ / 2 + 1);
    for (size_t j = 0; j < twiddles_.size(); ++j) {
        const double angle = -2.0 * std::numbers::pi * double(j) / double(half_);
        twiddles_[j] = {T(std::cos(angle)), T(std::sin(angle))};
    }
    post_.resize(half_ + 1);
    for (size_t k = 0; k <= half_; ++k) {
        const double angle = -2.0 * std::numbers::pi * double(k) / double(n_);
        post_[k] = {T(std::cos(angle)), T(std::sin(angle))};
    }
    bit_reverse_.resize(half_);
    unsigned bits = 0;
    while ((size_t(1) << bits) < half_) ++bits;
    for (size_t i = 0; i < half_; ++i) {
        uint32_t r = 0;
        for (unsigned b = 0; b < bits; ++b) r |= uint32_t((i >> b) & 1u) << (bits - 1 - b);
        bit_reverse_[i] = r;
    }
    work_.resize(half_);
}

template <typename T>
void RealFft<T>::transform(std::complex<T>* data, bool inverse) const {
    const size_t m = half_;
    for (size_t i = 0; i < m; ++i) {
        const size_t j = bit_reverse_[i];
        if (j > i) std::swap(data[i], data[j]);
    }
    for (size_t len = 2; len <= m; len <<= 1) {
        const size_t step = m / len;
        const size_t h = len / 2;
        for (size_t start = 0; start < m; start += len) {
            for (size_t j = 0; j < h; ++j) {
                const std::complex<T> w = twiddles_[j * step];
                const std::complex<T> u = data[start + j];
                const std::complex<T> v = inverse ? mul_conj(data[start + j + h], w) : mul(data[start + j + h], w);
                data[start + j] = u + v;
                data[start + j + h] = u - v;
            }
        }
    }
}

template <typename T>
void RealFft<T>::forward(const T* in, std::complex<T>* out) {
    // Pack even samples as real parts and odd samples as imaginary parts, transform at half
    // length, then separate the two spectra.
    for (size_t k = 0; k < half_; ++k) work_[k] = {in[2 * k], in[2 * k + 1]};
    transform(work_.data(), false);
    const T half = T(0.5);
    for (size_t k = 0; k <= half_; ++k) {
        const std::complex<T> zk = work_[k == half_ ? 0 : k];
        const std::complex<T> zc = std::conj(work_[k == 0 ? 0 : half_ - k]);
        const std::complex<T> even = (zk + zc) * half;
        const std::complex<T> diff = (zk - zc) * half;
        const std::complex<T> odd = {diff.imag(), -diff.real()};  // -i * diff
        out[k] = even + mul(odd, post_[k]);
    }
}

template <typename T>
void RealFft<T>::inverse(const std::complex<T>* in, T* out) {
    const T half = T(0.5);
    for (size_t k = 0; k < half_; ++k) {
        const std::complex<T> xk = in[k];
        const std::complex<T> xc = std::conj(in[half_ - k]);
        const std::complex<T> even = (xk + xc) * half;
        const std::complex<T> odd = mul_conj((xk - xc) * half, post_[k]);
        work_[k] = even + std::complex<T>{-odd.imag(), odd.real()};  // even + i * odd
    }
    transform(work_.data(), true);
    const T scale = T(1) / T(half_);
    for (size_t k = 0; k < half_; ++k) {
        out[2 * k] = work_[k].real() * scale;
        out[2 * k + 1] = work_[k].imag() * scale;
    }
}

template class RealFft<float>;
template class RealFft<double>;

}  // namespace dsp::fft

#include "dsp/fft.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "dsp/wider_vectors.hpp"
#include "norve/core/fail.hpp"

namespace dsp::fft {

template <typename T>
typename RealFft<T>::Tables RealFft<T>::make_tables(size_t n) {
    const size_t half = n / 2;
    Tables t;
    t.post_re.resize(half + 1);
    t.post_im.resize(half + 1);
    for (size_t k = 0; k <= half; ++k) {
        const double angle = -2.0 * std::numbers::pi * double(k) / double(n);
        t.post_re[k] = T(std::cos(angle));
        t.post_im[k] = T(std::sin(angle));
    }
    // Stage h's twiddle j is exp(-2 pi i j / 2h) = exp(-2 pi i k / n) with k = j half / h: the
    // angle of post entry k to the bit (numerator and denominator differ by the exact factor
    // 2), so it is looked up instead of evaluated again; plans are made at start-up.
    t.twiddle_re.resize(std::max<size_t>(half, 1));
    t.twiddle_im.resize(std::max<size_t>(half, 1));
    for (size_t h = 1; h < half; h <<= 1) {
        for (size_t j = 0; j < h; ++j) {
            t.twiddle_re[h + j] = t.post_re[j * (half / h)];
            t.twiddle_im[h + j] = t.post_im[j * (half / h)];
        }
    }
    t.bit_reverse.resize(half);
    unsigned bits = 0;
    while ((size_t(1) << bits) < half) ++bits;
    for (size_t i = 0; i < half; ++i) {
        uint32_t r = 0;
        for (unsigned b = 0; b < bits; ++b) r |= uint32_t((i >> b) & 1u) << (bits - 1 - b);
        t.bit_reverse[i] = r;
    }
    return t;
}

template <typename T>
std::shared_ptr<const typename RealFft<T>::Tables> RealFft<T>::tables_for(size_t n) {
    static std::mutex lock;
    static std::vector<std::pair<size_t, std::weak_ptr<const Tables>>> made;
    std::lock_guard guard(lock);
    for (auto& [size, tables] : made) {
        if (size != n) continue;
        if (auto shared = tables.lock()) return shared;
        auto fresh = std::make_shared<const Tables>(make_tables(n));
        tables = fresh;
        return fresh;
    }
    auto fresh = std::make_shared<const Tables>(make_tables(n));
    made.emplace_back(n, fresh);
    return fresh;
}

template <typename T>
RealFft<T>::RealFft(size_t n) : n_(n), half_(n / 2) {
    if (n < 2 || (n & (n - 1)) != 0) norve_core::fail("FFT length must be a power of two of at least 2");
    tables_ = tables_for(n);
    re_.resize(half_);
    im_.resize(half_);
}

namespace {

// One radix-2 stage of half-size h over m points: plain real arithmetic on split arrays, the
// same products and sums as a complex multiply by w (or by conj(w) when Inverse), without
// std::complex's NaN/inf corner-case checks, and in a layout where the loop over j vectorises.
template <bool Inverse, typename T>
inline void stage(T* __restrict re, T* __restrict im, const T* __restrict wr, const T* __restrict wi, size_t h,
                  size_t m) {
    for (size_t start = 0; start < m; start += 2 * h) {
        T* __restrict ar = re + start;
        T* __restrict ai = im + start;
        T* __restrict br = ar + h;
        T* __restrict bi = ai + h;
        for (size_t j = 0; j < h; ++j) {
            const T dr = br[j], di = bi[j];
            const T vr = Inverse ? dr * wr[j] + di * wi[j] : dr * wr[j] - di * wi[j];
            const T vi = Inverse ? di * wr[j] - dr * wi[j] : dr * wi[j] + di * wr[j];
            const T ur = ar[j], ui = ai[j];
            ar[j] = ur + vr;
            ai[j] = ui + vi;
            br[j] = ur - vr;
            bi[j] = ui - vi;
        }
    }
}

// The stages with h = 1 and 2, whose inner loops are too short to vectorise, written with the
// butterflies of a fixed h unrolled, so the loop over the groups vectorises instead.
template <bool Inverse, size_t H, typename T>
inline void short_stage(T* __restrict re, T* __restrict im, const T* __restrict twiddle_re,
                        const T* __restrict twiddle_im, size_t m) {
    T wr[H], wi[H];
    for (size_t j = 0; j < H; ++j) wr[j] = twiddle_re[H + j], wi[j] = twiddle_im[H + j];
    for (size_t start = 0; start < m; start += 2 * H) {
        for (size_t j = 0; j < H; ++j) {
            const T dr = re[start + H + j], di = im[start + H + j];
            const T vr = Inverse ? dr * wr[j] + di * wi[j] : dr * wr[j] - di * wi[j];
            const T vi = Inverse ? di * wr[j] - dr * wi[j] : dr * wi[j] + di * wr[j];
            const T ur = re[start + j], ui = im[start + j];
            re[start + j] = ur + vr;
            im[start + j] = ui + vi;
            re[start + H + j] = ur - vr;
            im[start + H + j] = ui - vi;
        }
    }
}

template <bool Inverse, typename T>
inline void all_stages(T* __restrict re, T* __restrict im, const T* __restrict twiddle_re,
                       const T* __restrict twiddle_im, size_t m) {
    size_t h = 1;
    if (m >= 4) {
        short_stage<Inverse, 1>(re, im, twiddle_re, twiddle_im, m);
        short_stage<Inverse, 2>(re, im, twiddle_re, twiddle_im, m);
        h = 4;
    }
    for (; h < m; h <<= 1) stage<Inverse>(re, im, twiddle_re + h, twiddle_im + h, h, m);
}

// Single precision runs on the audio thread: its stages get the wider vector units where the
// processor has them.
QUORVA_WIDER_VECTORS void stages_forward(float* re, float* im, const float* wr, const float* wi, size_t m) {
    all_stages<false>(re, im, wr, wi, m);
}
QUORVA_WIDER_VECTORS void stages_inverse(float* re, float* im, const float* wr, const float* wi, size_t m) {
    all_stages<true>(re, im, wr, wi, m);
}
template <bool Inverse>
void stages(float* re, float* im, const float* wr, const float* wi, size_t m) {
    if constexpr (Inverse) stages_inverse(re, im, wr, wi, m);
    else stages_forward(re, im, wr, wi, m);
}
template <bool Inverse>
void stages(double* re, double* im, const double* wr, const double* wi, size_t m) {
    all_stages<Inverse>(re, im, wr, wi, m);
}

}  // namespace

template <typename T>
template <bool Inverse>
void RealFft<T>::transform() {
    const Tables& t = *tables_;
    stages<Inverse>(re_.data(), im_.data(), t.twiddle_re.data(), t.twiddle_im.data(), half_);
}

template <typename T>
void RealFft<T>::forward_strided(const T* in, T* out_re, T* out_im, size_t stride) {
    // Pack even samples as real parts and odd samples as imaginary parts, already in the
    // bit-reversed order the transform starts from; transform at half length, then separate
    // the two spectra.
    const size_t m = half_;
    const Tables& t = *tables_;
    for (size_t k = 0; k < m; ++k) {
        const size_t r = t.bit_reverse[k];
        re_[r] = in[2 * k];
        im_[r] = in[2 * k + 1];
    }
    transform<false>();
    const T half = T(0.5);
    const T* __restrict z_re = re_.data();
    const T* __restrict z_im = im_.data();
    const T* __restrict post_re = t.post_re.data();
    const T* __restrict post_im = t.post_im.data();
    // Output k from z[k] and conj(z[m - k]), with z[m] read as z[0].
    const auto separate = [&](size_t k, size_t a, size_t b, T* __restrict to_re, T* __restrict to_im) {
        const T zr = z_re[a], zi = z_im[a];
        const T cr = z_re[b], ci = -z_im[b];  // conj(z[m - k])
        const T er = (zr + cr) * half, ei = (zi + ci) * half;
        const T dr = (zr - cr) * half, di = (zi - ci) * half;
        const T odd_r = di, odd_i = -dr;  // -i * diff
        const T pr = post_re[k], pi = post_im[k];
        *to_re = er + (odd_r * pr - odd_i * pi);
        *to_im = ei + (odd_r * pi + odd_i * pr);
    };
    separate(0, 0, 0, out_re, out_im);
    // The split layout's inner outputs in a loop of its own, which vectorises.
    if (stride == 1) {
        for (size_t k = 1; k < m; ++k) separate(k, k, m - k, out_re + k, out_im + k);
    } else {
        for (size_t k = 1; k < m; ++k) separate(k, k, m - k, out_re + k * stride, out_im + k * stride);
    }
    separate(m, 0, 0, out_re + m * stride, out_im + m * stride);
}

template <typename T>
void RealFft<T>::inverse_strided(const T* in_re, const T* in_im, size_t stride, T* out) {
    const size_t m = half_;
    const Tables& t = *tables_;
    const T half = T(0.5);
    for (size_t k = 0; k < m; ++k) {
        const T xr = in_re[k * stride], xi = in_im[k * stride];
        const T cr = in_re[(m - k) * stride], ci = -in_im[(m - k) * stride];
        const T er = (xr + cr) * half, ei = (xi + ci) * half;
        const T dr = (xr - cr) * half, di = (xi - ci) * half;
        const T pr = t.post_re[k], pi = t.post_im[k];
        const T odd_r = dr * pr + di * pi, odd_i = di * pr - dr * pi;  // diff * conj(post)
        const size_t r = t.bit_reverse[k];
        re_[r] = er + -odd_i;  // even + i * odd
        im_[r] = ei + odd_r;
    }
    transform<true>();
    const T scale = T(1) / T(m);
    for (size_t k = 0; k < m; ++k) {
        out[2 * k] = re_[k] * scale;
        out[2 * k + 1] = im_[k] * scale;
    }
}

template <typename T>
void RealFft<T>::forward(const T* in, std::complex<T>* out) {
    T* parts = reinterpret_cast<T*>(out);  // std::complex<T> is laid out as T[2]
    forward_strided(in, parts, parts + 1, 2);
}

template <typename T>
void RealFft<T>::inverse(const std::complex<T>* in, T* out) {
    const T* parts = reinterpret_cast<const T*>(in);
    inverse_strided(parts, parts + 1, 2, out);
}

template <typename T>
void RealFft<T>::forward_split(const T* in, T* re, T* im) {
    forward_strided(in, re, im, 1);
}

template <typename T>
void RealFft<T>::inverse_split(const T* re, const T* im, T* out) {
    inverse_strided(re, im, 1, out);
}

template class RealFft<float>;
template class RealFft<double>;

}  // namespace dsp::fft

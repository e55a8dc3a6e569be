#include "dsp/fft.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <type_traits>
#include <utility>

#include "dsp/vector_lanes.hpp"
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
        if (i < r) t.swaps.push_back({uint32_t(i), r});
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
RealFft<T>::RealFft(size_t n, VectorLevel level) : n_(n), half_(n / 2), level_(std::min(level, widest_vector_level())) {
    if (n < 2 || (n & (n - 1)) != 0) norve_core::fail("FFT length must be a power of two of at least 2");
    tables_ = tables_for(n);
    re_.resize(half_);
    im_.resize(half_);
}

namespace {

// One radix-2 stage of half-size h over m points: plain real arithmetic on split arrays, the
// same products and sums as a complex multiply by w (or by conj(w) when Inverse), without
// std::complex's NaN/inf corner-case checks.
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

// Output k of the forward transform from z[k] and conj(z[m - k]) (z[m] read as z[0]): the two
// interleaved half-length spectra separated and joined.
template <typename T>
inline void separate_one(const T* __restrict z_re, const T* __restrict z_im, const T* __restrict post_re,
                         const T* __restrict post_im, size_t k, size_t a, size_t b, T* __restrict to_re,
                         T* __restrict to_im) {
    const T half = T(0.5);
    const T zr = z_re[a], zi = z_im[a];
    const T cr = z_re[b], ci = -z_im[b];  // conj(z[m - k])
    const T er = (zr + cr) * half, ei = (zi + ci) * half;
    const T dr = (zr - cr) * half, di = (zi - ci) * half;
    const T odd_r = di, odd_i = -dr;  // -i * diff
    const T pr = post_re[k], pi = post_im[k];
    *to_re = er + (odd_r * pr - odd_i * pi);
    *to_im = ei + (odd_r * pi + odd_i * pr);
}

// The inverse's first step for bin k from x[k] and conj(x[m - k]): the half-length sequence
// whose transform holds the even samples as real and the odd ones as imaginary parts.
template <typename T>
inline void combine_one(const T* __restrict in_re, const T* __restrict in_im, const T* __restrict post_re,
                        const T* __restrict post_im, size_t k, size_t a, size_t b, T* __restrict to_re,
                        T* __restrict to_im) {
    const T half = T(0.5);
    const T xr = in_re[a], xi = in_im[a];
    const T cr = in_re[b], ci = -in_im[b];
    const T er = (xr + cr) * half, ei = (xi + ci) * half;
    const T dr = (xr - cr) * half, di = (xi - ci) * half;
    const T pr = post_re[k], pi = post_im[k];
    const T odd_r = dr * pr + di * pi, odd_i = di * pr - dr * pi;  // diff * conj(post)
    *to_re = er + -odd_i;  // even + i * odd
    *to_im = ei + odd_r;
}

// The single-precision kernels, one set per vector level: the same operations on every
// element in the same order as the scalar forms above, several elements at a time.
using lanes::Lanes;
using lanes::load;
using lanes::load_reversed;
using lanes::store;

// stage() with h a multiple of L.
template <bool Inverse, size_t L>
[[gnu::always_inline]] inline void vector_stage(float* re, float* im, const float* wr, const float* wi, size_t h,
                                                size_t m) {
    using V = typename Lanes<L>::V;
    for (size_t start = 0; start < m; start += 2 * h) {
        float* ar = re + start;
        float* ai = im + start;
        float* br = ar + h;
        float* bi = ai + h;
        for (size_t j = 0; j < h; j += L) {
            V dr, di, w_r, w_i, ur, ui;
            load(dr, br + j), load(di, bi + j), load(w_r, wr + j), load(w_i, wi + j);
            const V vr = Inverse ? dr * w_r + di * w_i : dr * w_r - di * w_i;
            const V vi = Inverse ? di * w_r - dr * w_i : dr * w_i + di * w_r;
            load(ur, ar + j), load(ui, ai + j);
            store(ar + j, V(ur + vr));
            store(ai + j, V(ui + vi));
            store(br + j, V(ur - vr));
            store(bi + j, V(ui - vi));
        }
    }
}

// Every stage: the two shortest unrolled, then each in the widest vectors of at most h lanes.
template <bool Inverse, size_t L>
[[gnu::always_inline]] inline void vector_stages(float* __restrict re, float* __restrict im,
                                                 const float* __restrict twiddle_re,
                                                 const float* __restrict twiddle_im, size_t m) {
    if (m < 8) return all_stages<Inverse>(re, im, twiddle_re, twiddle_im, m);
    short_stage<Inverse, 1>(re, im, twiddle_re, twiddle_im, m);
    short_stage<Inverse, 2>(re, im, twiddle_re, twiddle_im, m);
    for (size_t h = 4; h < m; h <<= 1) {
        const float* wr = twiddle_re + h;
        const float* wi = twiddle_im + h;
        if (L >= 16 && h >= 16) vector_stage<Inverse, L>(re, im, wr, wi, h, m);
        else if (L >= 8 && h >= 8) vector_stage<Inverse, (L < 8 ? L : 8)>(re, im, wr, wi, h, m);
        else vector_stage<Inverse, 4>(re, im, wr, wi, h, m);
    }
}

// Outputs 1 .. m - 1 of the forward transform (separate_one), L at a time.
template <size_t L>
[[gnu::always_inline]] inline void vector_separate(const float* __restrict z_re, const float* __restrict z_im,
                                                   const float* __restrict post_re,
                                                   const float* __restrict post_im, size_t m,
                                                   float* __restrict out_re, float* __restrict out_im) {
    using V = typename Lanes<L>::V;
    const V half = V{} + 0.5f;
    size_t k = 1;
    for (; k + L <= m; k += L) {
        V zr, zi, cr, ci, pr, pi;
        load(zr, z_re + k), load(zi, z_im + k);
        load_reversed<L>(cr, z_re + m - k - (L - 1)), load_reversed<L>(ci, z_im + m - k - (L - 1));
        ci = -ci;  // conj(z[m - k])
        load(pr, post_re + k), load(pi, post_im + k);
        const V er = (zr + cr) * half, ei = (zi + ci) * half;
        const V dr = (zr - cr) * half, di = (zi - ci) * half;
        const V odd_r = di, odd_i = -dr;
        store(out_re + k, V(er + (odd_r * pr - odd_i * pi)));
        store(out_im + k, V(ei + (odd_r * pi + odd_i * pr)));
    }
    for (; k < m; ++k) separate_one(z_re, z_im, post_re, post_im, k, k, m - k, out_re + k, out_im + k);
}

// Bins 0 .. m - 1 of the inverse's first step (combine_one), L at a time, in natural order.
template <size_t L>
[[gnu::always_inline]] inline void vector_combine(const float* __restrict in_re, const float* __restrict in_im,
                                                  const float* __restrict post_re,
                                                  const float* __restrict post_im, size_t m,
                                                  float* __restrict to_re, float* __restrict to_im) {
    using V = typename Lanes<L>::V;
    const V half = V{} + 0.5f;
    size_t k = 0;
    for (; k + L <= m; k += L) {
        V xr, xi, cr, ci, pr, pi;
        load(xr, in_re + k), load(xi, in_im + k);
        load_reversed<L>(cr, in_re + m - k - (L - 1)), load_reversed<L>(ci, in_im + m - k - (L - 1));
        ci = -ci;
        load(pr, post_re + k), load(pi, post_im + k);
        const V er = (xr + cr) * half, ei = (xi + ci) * half;
        const V dr = (xr - cr) * half, di = (xi - ci) * half;
        const V odd_r = dr * pr + di * pi, odd_i = di * pr - dr * pi;
        store(to_re + k, V(er + -odd_i));
        store(to_im + k, V(ei + odd_r));
    }
    for (; k < m; ++k) combine_one(in_re, in_im, post_re, post_im, k, k, m - k, to_re + k, to_im + k);
}

// out[2k] = re[k] * scale, out[2k + 1] = im[k] * scale.
template <typename T>
[[gnu::always_inline]] inline void interleave_scaled(const T* __restrict re, const T* __restrict im, T scale, size_t m,
                                                     T* __restrict out) {
    for (size_t k = 0; k < m; ++k) {
        out[2 * k] = re[k] * scale;
        out[2 * k + 1] = im[k] * scale;
    }
}

struct Kernels {
    void (*stages_forward)(float*, float*, const float*, const float*, size_t);
    void (*stages_inverse)(float*, float*, const float*, const float*, size_t);
    void (*separate)(const float*, const float*, const float*, const float*, size_t, float*, float*);
    void (*combine)(const float*, const float*, const float*, const float*, size_t, float*, float*);
    void (*interleave_scaled)(const float*, const float*, float, size_t, float*);
};

#define QUORVA_FFT_KERNELS(level, target, L)                                                                  \
    target void stages_forward_##level(float* re, float* im, const float* wr, const float* wi, size_t m) {    \
        vector_stages<false, L>(re, im, wr, wi, m);                                                         \
    }                                                                                                         \
    target void stages_inverse_##level(float* re, float* im, const float* wr, const float* wi, size_t m) {    \
        vector_stages<true, L>(re, im, wr, wi, m);                                                          \
    }                                                                                                         \
    target void separate_##level(const float* zr, const float* zi, const float* pr, const float* pi, size_t m, \
                                 float* to_re, float* to_im) {                                                \
        vector_separate<L>(zr, zi, pr, pi, m, to_re, to_im);                                                  \
    }                                                                                                         \
    target void combine_##level(const float* xr, const float* xi, const float* pr, const float* pi, size_t m,  \
                                float* to_re, float* to_im) {                                                 \
        vector_combine<L>(xr, xi, pr, pi, m, to_re, to_im);                                                   \
    }                                                                                                         \
    target void interleave_scaled_##level(const float* re, const float* im, float scale, size_t m, float* out) { \
        interleave_scaled(re, im, scale, m, out);                                                             \
    }

QUORVA_FFT_KERNELS(plain, , 4)
QUORVA_FFT_KERNELS(avx2, [[gnu::target("avx2")]], 8)
QUORVA_FFT_KERNELS(avx512, [[gnu::target("avx512f")]], 16)
#undef QUORVA_FFT_KERNELS

constexpr Kernels BY_LEVEL[] = {
    {stages_forward_plain, stages_inverse_plain, separate_plain, combine_plain, interleave_scaled_plain},
    {stages_forward_avx2, stages_inverse_avx2, separate_avx2, combine_avx2, interleave_scaled_avx2},
    {stages_forward_avx512, stages_inverse_avx512, separate_avx512, combine_avx512, interleave_scaled_avx512},
};

}  // namespace

template <typename T>
template <bool Inverse>
void RealFft<T>::transform() {
    const Tables& t = *tables_;
    if constexpr (std::is_same_v<T, float>) {
        const Kernels& k = BY_LEVEL[size_t(level_)];
        (Inverse ? k.stages_inverse : k.stages_forward)(re_.data(), im_.data(), t.twiddle_re.data(),
                                                        t.twiddle_im.data(), half_);
    } else {
        all_stages<Inverse>(re_.data(), im_.data(), t.twiddle_re.data(), t.twiddle_im.data(), half_);
    }
}

// Puts the work sequence, written in natural order, into bit-reversed order.
template <typename T>
void RealFft<T>::bit_reverse() {
    T* __restrict re = re_.data();
    T* __restrict im = im_.data();
    for (const auto& [a, b] : tables_->swaps) {
        std::swap(re[a], re[b]);
        std::swap(im[a], im[b]);
    }
}

template <typename T>
void RealFft<T>::forward_strided(const T* in, T* out_re, T* out_im, size_t stride) {
    // Pack even samples as real parts and odd samples as imaginary parts, put them in the
    // bit-reversed order the transform starts from; transform at half length, then separate
    // the two spectra.
    const size_t m = half_;
    const Tables& t = *tables_;
    {
        T* __restrict re = re_.data();
        T* __restrict im = im_.data();
        for (size_t k = 0; k < m; ++k) {
            re[k] = in[2 * k];
            im[k] = in[2 * k + 1];
        }
    }
    bit_reverse();
    transform<false>();
    const T* z_re = re_.data();
    const T* z_im = im_.data();
    const T* post_re = t.post_re.data();
    const T* post_im = t.post_im.data();
    separate_one(z_re, z_im, post_re, post_im, 0, 0, 0, out_re, out_im);
    if constexpr (std::is_same_v<T, float>) {
        if (stride == 1) BY_LEVEL[size_t(level_)].separate(z_re, z_im, post_re, post_im, m, out_re, out_im);
    }
    if (stride != 1 || !std::is_same_v<T, float>) {
        for (size_t k = 1; k < m; ++k)
            separate_one(z_re, z_im, post_re, post_im, k, k, m - k, out_re + k * stride, out_im + k * stride);
    }
    separate_one(z_re, z_im, post_re, post_im, m, 0, 0, out_re + m * stride, out_im + m * stride);
}

template <typename T>
void RealFft<T>::inverse_strided(const T* in_re, const T* in_im, size_t stride, T* out) {
    const size_t m = half_;
    const Tables& t = *tables_;
    const T* post_re = t.post_re.data();
    const T* post_im = t.post_im.data();
    const T scale = T(1) / T(m);
    if constexpr (std::is_same_v<T, float>) {
        const Kernels& kernels = BY_LEVEL[size_t(level_)];
        if (stride == 1) {
            kernels.combine(in_re, in_im, post_re, post_im, m, re_.data(), im_.data());
            bit_reverse();
            transform<true>();
            kernels.interleave_scaled(re_.data(), im_.data(), scale, m, out);
            return;
        }
    }
    for (size_t k = 0; k < m; ++k) {
        const size_t r = t.bit_reverse[k];
        combine_one(in_re, in_im, post_re, post_im, k, k * stride, (m - k) * stride, &re_[r], &im_[r]);
    }
    transform<true>();
    interleave_scaled(re_.data(), im_.data(), scale, m, out);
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

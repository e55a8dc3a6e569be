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

struct Work {
    float* re;
    float* im;
    const float* twiddle_re;
    const float* twiddle_im;
    const float* post_re;
    const float* post_im;
    const uint32_t* bit_reverse;
    size_t m;
};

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

// One butterfly of short_stage on vectors, the twiddle the same in every lane.
template <bool Inverse, class V>
[[gnu::always_inline]] inline void butterfly(V& ur, V& ui, V& dr, V& di, const V& wr, const V& wi) {
    const V vr = Inverse ? dr * wr + di * wi : dr * wr - di * wi;
    const V vi = Inverse ? di * wr - dr * wi : dr * wi + di * wr;
    const V ar = ur + vr, ai = ui + vi;
    dr = ur - vr, di = ui - vi;
    ur = ar, ui = ai;
}

// The even and odd elements of the 2L floats at p.
template <size_t L, size_t... P>
[[gnu::always_inline]] inline void load_deinterleaved(typename Lanes<L>::V& even, typename Lanes<L>::V& odd,
                                                      const float* p, std::index_sequence<P...>) {
    typename Lanes<L>::V lo, hi;
    load(lo, p), load(hi, p + L);
    even = __builtin_shuffle(lo, hi, typename Lanes<L>::I{int(2 * P)...});
    odd = __builtin_shuffle(lo, hi, typename Lanes<L>::I{int(2 * P + 1)...});
}

// Four vectors transposed in groups of four lanes: q[4g + j] holds lane 4g + j of s[0] .. s[3].
// Each step pairs lanes within a group of four only (the unpack and move shuffles).
template <size_t L, size_t... P>
[[gnu::always_inline]] inline void transpose(const typename Lanes<L>::V (&s)[4], typename Lanes<4>::V (&q)[L],
                                             std::index_sequence<P...>) {
    using I = typename Lanes<L>::I;
    constexpr int l = int(L);
    // unpack low, high: a[4g + w / 2] or b[...] alternately (+ 2 for high); move low-high,
    // high-low: two of a's lanes 4g.., then two of b's (+ 2 for high-low).
    const I unpack_lo{(int(P % 2) * l + int(P / 4 * 4 + P % 4 / 2))...};
    const I unpack_hi{(int(P % 2) * l + int(P / 4 * 4 + 2 + P % 4 / 2))...};
    const I move_lh{(int(P % 4 / 2) * l + int(P / 4 * 4 + P % 2))...};
    const I move_hl{(int(P % 4 / 2) * l + int(P / 4 * 4 + 2 + P % 2))...};
    const auto t0 = __builtin_shuffle(s[0], s[1], unpack_lo), t1 = __builtin_shuffle(s[0], s[1], unpack_hi);
    const auto t2 = __builtin_shuffle(s[2], s[3], unpack_lo), t3 = __builtin_shuffle(s[2], s[3], unpack_hi);
    const typename Lanes<L>::V z[4] = {__builtin_shuffle(t0, t2, move_lh), __builtin_shuffle(t0, t2, move_hl),
                                       __builtin_shuffle(t1, t3, move_lh), __builtin_shuffle(t1, t3, move_hl)};
    for (size_t g = 0; g < L / 4; ++g)
        for (size_t j = 0; j < 4; ++j) __builtin_memcpy(&q[4 * g + j], reinterpret_cast<const float*>(&z[j]) + 4 * g, 16);
}

// The first two stages with the permutation into bit-reversed order folded in. Outputs 4g ..
// 4g + 3 come from inputs r + q m / 4 with r = rev(g) and q = 0, 2, 1, 3, so L consecutive r
// are read as whole vectors from the four quarters, the butterflies run lane by lane, and a
// 4 x 4 transpose puts each group's four outputs side by side, stored at position rev(r) x 4
// (bit_reverse[r], as r < m / 4). Interleaved: input k at src_re[2k], src_re[2k + 1].
template <bool Inverse, size_t L, bool Interleaved>
[[gnu::always_inline]] inline void first_stages(const float* __restrict src_re, const float* __restrict src_im,
                                                const uint32_t* __restrict bit_reverse,
                                                const float* __restrict twiddle_re,
                                                const float* __restrict twiddle_im, size_t m,
                                                float* __restrict re, float* __restrict im) {
    using V = typename Lanes<L>::V;
    using V4 = typename Lanes<4>::V;
    const V w1r = V{} + twiddle_re[1], w1i = V{} + twiddle_im[1];
    const V w2r0 = V{} + twiddle_re[2], w2i0 = V{} + twiddle_im[2];
    const V w2r1 = V{} + twiddle_re[3], w2i1 = V{} + twiddle_im[3];
    const size_t quarter = m / 4;
    for (size_t r0 = 0; r0 < quarter; r0 += L) {
        V xr[4], xi[4];
        for (size_t q = 0; q < 4; ++q) {
            const size_t k = q * quarter + r0;
            if constexpr (Interleaved) {
                load_deinterleaved<L>(xr[q], xi[q], src_re + 2 * k, std::make_index_sequence<L>());
            } else {
                load(xr[q], src_re + k), load(xi[q], src_im + k);
            }
        }
        // Positions 0, 1, 2, 3 of the group hold quarters 0, 2, 1, 3.
        butterfly<Inverse>(xr[0], xi[0], xr[2], xi[2], w1r, w1i);
        butterfly<Inverse>(xr[1], xi[1], xr[3], xi[3], w1r, w1i);
        butterfly<Inverse>(xr[0], xi[0], xr[1], xi[1], w2r0, w2i0);
        butterfly<Inverse>(xr[2], xi[2], xr[3], xi[3], w2r1, w2i1);
        const V sr[4] = {xr[0], xr[2], xr[1], xr[3]}, si[4] = {xi[0], xi[2], xi[1], xi[3]};
        V4 qr[L], qi[L];
        transpose<L>(sr, qr, std::make_index_sequence<L>()), transpose<L>(si, qi, std::make_index_sequence<L>());
        for (size_t j = 0; j < L; ++j) {
            const size_t at = bit_reverse[r0 + j];
            store(re + at, qr[j]), store(im + at, qi[j]);
        }
    }
}

// Every stage: the first two (with the permutation when the input is given) in one pass, then
// each in the widest vectors of at most h lanes.
template <bool Inverse, size_t L>
[[gnu::always_inline]] inline void later_stages(float* __restrict re, float* __restrict im,
                                                const float* __restrict twiddle_re,
                                                const float* __restrict twiddle_im, size_t m) {
    for (size_t h = 4; h < m; h <<= 1) {
        const float* wr = twiddle_re + h;
        const float* wi = twiddle_im + h;
        if (L >= 16 && h >= 16) vector_stage<Inverse, L>(re, im, wr, wi, h, m);
        else if (L >= 8 && h >= 8) vector_stage<Inverse, (L < 8 ? L : 8)>(re, im, wr, wi, h, m);
        else vector_stage<Inverse, 4>(re, im, wr, wi, h, m);
    }
}

// Every stage from bit-reversed order in re, im (the complex layout's path).
template <bool Inverse, size_t L>
[[gnu::always_inline]] inline void vector_stages(float* __restrict re, float* __restrict im,
                                                 const float* __restrict twiddle_re,
                                                 const float* __restrict twiddle_im, size_t m) {
    if (m < 8) return all_stages<Inverse>(re, im, twiddle_re, twiddle_im, m);
    short_stage<Inverse, 1>(re, im, twiddle_re, twiddle_im, m);
    short_stage<Inverse, 2>(re, im, twiddle_re, twiddle_im, m);
    later_stages<Inverse, L>(re, im, twiddle_re, twiddle_im, m);
}

// Outputs 1 .. m - 1 of the forward transform (separate_one), L at a time; the last L end at
// m - 1, overlapping the ones before (the same values written again), so no scalar tail.
template <size_t L>
[[gnu::always_inline]] inline void separate_in(const float* __restrict z_re, const float* __restrict z_im,
                                                   const float* __restrict post_re,
                                                   const float* __restrict post_im, size_t m,
                                                   float* __restrict out_re, float* __restrict out_im) {
    using V = typename Lanes<L>::V;
    const V half = V{} + 0.5f;
    for (size_t next = 1; next < m; next += L) {
        const size_t k = std::min(next, m - L);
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
}

// separate_in() in the widest vectors that fit m - 1 outputs.
template <size_t L>
[[gnu::always_inline]] inline void vector_separate(const float* __restrict z_re, const float* __restrict z_im,
                                                   const float* __restrict post_re,
                                                   const float* __restrict post_im, size_t m,
                                                   float* __restrict out_re, float* __restrict out_im) {
    if (L >= 16 && m > 16) return separate_in<(L >= 16 ? 16 : 4)>(z_re, z_im, post_re, post_im, m, out_re, out_im);
    if (L >= 8 && m > 8) return separate_in<(L >= 8 ? 8 : 4)>(z_re, z_im, post_re, post_im, m, out_re, out_im);
    if (m > 4) return separate_in<4>(z_re, z_im, post_re, post_im, m, out_re, out_im);
    for (size_t k = 1; k < m; ++k) separate_one(z_re, z_im, post_re, post_im, k, k, m - k, out_re + k, out_im + k);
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

// The first two stages in L lanes, or fewer when a quarter of the sequence is shorter.
template <bool Inverse, size_t L, bool Interleaved>
[[gnu::always_inline]] inline void first_stages(const float* src_re, const float* src_im, const Work& w) {
    const size_t quarter = w.m / 4;
    constexpr size_t wide = L >= 16 ? 16 : 8;  // (a lambda here would leave the level's target)
    if (L >= 8 && quarter >= wide) {
        first_stages<Inverse, wide, Interleaved>(src_re, src_im, w.bit_reverse, w.twiddle_re, w.twiddle_im, w.m,
                                                 w.re, w.im);
    } else if (L >= 8 && quarter >= 8) {
        first_stages<Inverse, 8, Interleaved>(src_re, src_im, w.bit_reverse, w.twiddle_re, w.twiddle_im, w.m, w.re,
                                              w.im);
    } else {
        first_stages<Inverse, 4, Interleaved>(src_re, src_im, w.bit_reverse, w.twiddle_re, w.twiddle_im, w.m, w.re,
                                              w.im);
    }
}

// interleave_scaled() in vectors of L (m a multiple of L): the loads as wide as the last
// stage's stores, whatever width the compiler would pick for the loop.
template <size_t L, size_t... P>
[[gnu::always_inline]] inline void interleave_scaled_in(const float* __restrict re, const float* __restrict im,
                                                        float scale, size_t m, float* __restrict out,
                                                        std::index_sequence<P...>) {
    using V = typename Lanes<L>::V;
    using I = typename Lanes<L>::I;
    constexpr int l = int(L);
    // Lane p of the first half takes re or im of lane p / 2; of the second, of lane L / 2 + p / 2.
    const I low{(int(P % 2) * l + int(P / 2))...};
    const I high{(int(P % 2) * l + l / 2 + int(P / 2))...};
    const V s = V{} + scale;
    for (size_t k = 0; k < m; k += L) {
        V r, i;
        load(r, re + k), load(i, im + k);
        r = r * s, i = i * s;
        store(out + 2 * k, V(__builtin_shuffle(r, i, low)));
        store(out + 2 * k + L, V(__builtin_shuffle(r, i, high)));
    }
}
template <size_t L>
[[gnu::always_inline]] inline void interleave_scaled_in(const float* __restrict re, const float* __restrict im,
                                                        float scale, size_t m, float* __restrict out) {
    if (m % L != 0) return interleave_scaled(re, im, scale, m, out);
    interleave_scaled_in<L>(re, im, scale, m, out, std::make_index_sequence<L>());
}

// Split-layout forward transform up to the outputs 1 .. m - 1 (the caller writes 0 and m).
template <size_t L>
[[gnu::always_inline]] inline void forward_kernel(const float* in, const Work& w, float* out_re, float* out_im) {
    const size_t m = w.m;
    if (m >= 16) {
        first_stages<false, L, true>(in, nullptr, w);
        later_stages<false, L>(w.re, w.im, w.twiddle_re, w.twiddle_im, m);
    } else {
        for (size_t k = 0; k < m; ++k) {
            const size_t r = w.bit_reverse[k];
            w.re[r] = in[2 * k];
            w.im[r] = in[2 * k + 1];
        }
        all_stages<false>(w.re, w.im, w.twiddle_re, w.twiddle_im, m);
    }
    vector_separate<L>(w.re, w.im, w.post_re, w.post_im, m, out_re, out_im);
}

// Split-layout inverse transform; out (2m floats, not overlapping the input) holds the first
// step's result on the way.
template <size_t L>
[[gnu::always_inline]] inline void inverse_kernel(const float* in_re, const float* in_im, const Work& w, float* out) {
    const size_t m = w.m;
    if (m >= 16) {
        vector_combine<L>(in_re, in_im, w.post_re, w.post_im, m, out, out + m);
        first_stages<true, L, false>(out, out + m, w);
        later_stages<true, L>(w.re, w.im, w.twiddle_re, w.twiddle_im, m);
    } else {
        for (size_t k = 0; k < m; ++k) {
            const size_t r = w.bit_reverse[k];
            combine_one(in_re, in_im, w.post_re, w.post_im, k, k, m - k, &w.re[r], &w.im[r]);
        }
        all_stages<true>(w.re, w.im, w.twiddle_re, w.twiddle_im, m);
    }
    interleave_scaled_in<L>(w.re, w.im, 1.0f / float(m), m, out);
}

struct Kernels {
    void (*stages_forward)(float*, float*, const float*, const float*, size_t);
    void (*stages_inverse)(float*, float*, const float*, const float*, size_t);
    void (*forward)(const float*, const Work&, float*, float*);
    void (*inverse)(const float*, const float*, const Work&, float*);
};

#define QUORVA_FFT_KERNELS(level, target, L)                                                                  \
    target void stages_forward_##level(float* re, float* im, const float* wr, const float* wi, size_t m) {    \
        vector_stages<false, L>(re, im, wr, wi, m);                                                         \
    }                                                                                                         \
    target void stages_inverse_##level(float* re, float* im, const float* wr, const float* wi, size_t m) {    \
        vector_stages<true, L>(re, im, wr, wi, m);                                                          \
    }                                                                                                         \
    target void forward_##level(const float* in, const Work& w, float* out_re, float* out_im) {               \
        if (L > 8 && w.m < FORWARD_IN_SIXTEEN_FROM) return forward_avx2(in, w, out_re, out_im);                  \
        forward_kernel<L>(in, w, out_re, out_im);                                                             \
    }                                                                                                         \
    target void inverse_##level(const float* in_re, const float* in_im, const Work& w, float* out) {          \
        if (L > 8 && w.m < INVERSE_IN_SIXTEEN_FROM) return inverse_avx2(in_re, in_im, w, out);                   \
        inverse_kernel<L>(in_re, in_im, w, out);                                                              \
    }

// Below these half-lengths the AVX-512 level runs the AVX2 kernels, which measured faster
// there: a short sequence passes from stage to stage while its stores are still on their way,
// and a load wider than the stores it spans waits for them (the widths change from 4 to 8 to
// 16 within a few hundred values).
constexpr size_t FORWARD_IN_SIXTEEN_FROM = 128;
constexpr size_t INVERSE_IN_SIXTEEN_FROM = 64;

QUORVA_FFT_KERNELS(avx2, [[gnu::target("avx2")]], 8)
QUORVA_FFT_KERNELS(plain, , 4)
QUORVA_FFT_KERNELS(avx512, [[gnu::target("avx512f")]], 16)
#undef QUORVA_FFT_KERNELS

constexpr Kernels BY_LEVEL[] = {
    {stages_forward_plain, stages_inverse_plain, forward_plain, inverse_plain},
    {stages_forward_avx2, stages_inverse_avx2, forward_avx2, inverse_avx2},
    {stages_forward_avx512, stages_inverse_avx512, forward_avx512, inverse_avx512},
};

}  // namespace

template <typename T>
Work RealFft<T>::work() {
    const Tables& t = *tables_;
    if constexpr (std::is_same_v<T, float>) {
        return {re_.data(), im_.data(), t.twiddle_re.data(), t.twiddle_im.data(), t.post_re.data(), t.post_im.data(),
                t.bit_reverse.data(), half_};
    } else {
        return {};  // double precision has no kernels
    }
}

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

template <typename T>
void RealFft<T>::forward_strided(const T* in, T* out_re, T* out_im, size_t stride) {
    // Pack even samples as real parts and odd samples as imaginary parts, in the bit-reversed
    // order the transform starts from; transform at half length, then separate the two
    // spectra.
    const size_t m = half_;
    const Tables& t = *tables_;
    const T* post_re = t.post_re.data();
    const T* post_im = t.post_im.data();
    const T* z_re = re_.data();
    const T* z_im = im_.data();
    bool inner_done = false;  // outputs 1 .. m - 1
    if constexpr (std::is_same_v<T, float>) {
        if (stride == 1) {
            BY_LEVEL[size_t(level_)].forward(in, work(), out_re, out_im);
            inner_done = true;
        }
    }
    if (!inner_done) {
        for (size_t k = 0; k < m; ++k) {
            const size_t r = t.bit_reverse[k];
            re_[r] = in[2 * k];
            im_[r] = in[2 * k + 1];
        }
        transform<false>();
        for (size_t k = 1; k < m; ++k)
            separate_one(z_re, z_im, post_re, post_im, k, k, m - k, out_re + k * stride, out_im + k * stride);
    }
    // Outputs 0 and m from z[0] alone.
    separate_one(z_re, z_im, post_re, post_im, 0, 0, 0, out_re, out_im);
    separate_one(z_re, z_im, post_re, post_im, m, 0, 0, out_re + m * stride, out_im + m * stride);
}

template <typename T>
void RealFft<T>::inverse_strided(const T* in_re, const T* in_im, size_t stride, T* out) {
    const size_t m = half_;
    const Tables& t = *tables_;
    if constexpr (std::is_same_v<T, float>) {
        if (stride == 1) return BY_LEVEL[size_t(level_)].inverse(in_re, in_im, work(), out);
    }
    for (size_t k = 0; k < m; ++k) {
        const size_t r = t.bit_reverse[k];
        combine_one(in_re, in_im, t.post_re.data(), t.post_im.data(), k, k * stride, (m - k) * stride, &re_[r], &im_[r]);
    }
    transform<true>();
    interleave_scaled(re_.data(), im_.data(), T(1) / T(m), m, out);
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

// Each level's kernels are function templates over the vector type of its register width,
// instantiated inside functions compiled for that level; contraction stays off (the build's
// -ffp-contract=off), so a lane's multiplications and additions round as the scalar steps'.
//
// The network: within a chunk no line's feedback comes back (every line is longer than the
// chunk), so only the band sections recurse from sample to sample. They run over the chunk
// a register of lines at a time, their states held in registers and their coefficients read
// from memory; the Hadamard mixing then runs with samples across the lanes, where its stages
// are plain additions and subtractions between lines.
#include "dsp/reverb_kernels.hpp"

#include <algorithm>
#include <utility>

#include "dsp/vector_lanes.hpp"

namespace dsp::reverb {

namespace {

using lanes::Lanes;
using lanes::load;
using lanes::store;

template <class V>
constexpr int width = int(sizeof(V) / sizeof(float));

// One step of a W x W transposition: rows r and r + M (r without bit M) exchange the bit M
// of the column with the bit M of the row.
template <int M, class V, int... C>
[[gnu::always_inline]] inline void swap_bit(V& a, V& b, std::integer_sequence<int, C...>) {
    constexpr int W = sizeof...(C);
    const V lo = __builtin_shufflevector(a, b, ((C & M) == 0 ? C : W + (C ^ M))...);
    const V hi = __builtin_shufflevector(a, b, ((C & M) == 0 ? (C ^ M) : W + C)...);
    a = lo, b = hi;
}
template <int M, class V>
[[gnu::always_inline]] inline void swap_bits_from(V* v) {
    constexpr int W = width<V>;
    if constexpr (M < W) {
#pragma GCC unroll 16
        for (int r = 0; r < W; ++r)
            if ((r & M) == 0) swap_bit<M>(v[r], v[r + M], std::make_integer_sequence<int, W>{});
        swap_bits_from<2 * M>(v);
    }
}

// W rows of W floats, row r at from(r), become columns: row r of the result goes to to(r).
template <class V, class From, class To>
[[gnu::always_inline]] inline void transpose(From from, To to) {
    constexpr int W = width<V>;
    V v[W];
#pragma GCC unroll 16
    for (int r = 0; r < W; ++r) load(v[r], from(r));
    swap_bits_from<1>(v);
#pragma GCC unroll 16
    for (int r = 0; r < W; ++r) store(to(r), v[r]);
}
// W rows of W floats, row r at from(r), become columns held in out[0 .. W).
template <class V, class From>
[[gnu::always_inline]] inline void transpose_to_registers(From from, V* out) {
    constexpr int W = width<V>;
#pragma GCC unroll 16
    for (int r = 0; r < W; ++r) load(out[r], from(r));
    swap_bits_from<1>(out);
}
// W rows of W floats, `from_stride` apart in `from`, become columns in `to`.
template <class V>
[[gnu::always_inline]] inline void transpose(const float* from, size_t from_stride, float* to, size_t to_stride) {
    transpose<V>([=](int r) __attribute__((always_inline)) { return from + r * from_stride; },
                 [=](int r) __attribute__((always_inline)) { return to + r * to_stride; });
}

template <class V>
[[gnu::always_inline]] inline void run_lines(Network::Bands& s, float* __restrict feedback, float scale,
                                             const float* __restrict g, float* const* __restrict rows,
                                             float* __restrict even, float* __restrict odd, size_t n,
                                             Alongside along) {
    constexpr size_t L = Network::LINES, W = width<V>;
    if (n == 0) return;
    const size_t padded = (n + 15) / 16 * 16;
    // d[t]: sample t's delayed value of every line, W samples of W lines at a time; the even
    // and odd tap sums on the way, samples across: each sample's sums add its lines in order.
    alignas(64) float d[CHUNK][L];
    for (size_t b = 0; b < n; b += W) {
        V e{}, o{};
#pragma GCC unroll 4
        for (size_t i = 0; i < L; i += W) {
            V r[W];
#pragma GCC unroll 16
            for (size_t k = 0; k < W; ++k) load(r[k], rows[i + k] + b);
#pragma GCC unroll 16
            for (size_t k = 0; k < W; k += 2) e += r[k], o += r[k + 1];
            swap_bits_from<1>(r);
#pragma GCC unroll 16
            for (size_t k = 0; k < W; ++k) store(&d[b + k][i], r[k]);
        }
        if (b + W <= n) {
            store(even + b, e), store(odd + b, o);
        } else {
            alignas(64) float last[2][W];
            store(last[0], e), store(last[1], o);
            std::copy_n(last[0], n - b, even + b), std::copy_n(last[1], n - b, odd + b);
        }
    }
    // The band sections and gains over the chunk, P registers of W lines at a time: v[t] is
    // sample t's mixer input. The input chain steps along with the first lines.
    alignas(64) float v[CHUNK][L];
    InputChain chain = *along.chain;
    constexpr size_t P = L / W >= 2 ? 2 : 1;
    for (size_t first = 0; first < L; first += P * W) {
        // A section's x1 is its input's last value: the line's delayed value for sections 0
        // and 1, u for 2 and 3 (every writer keeps the pairs equal), so one register each.
        V x_last[P], u_last[P], y1[P][4];
#pragma GCC unroll 4
        for (size_t p = 0; p < P; ++p) {
            const size_t i = first + p * W;
            load(x_last[p], s.x1[0] + i), load(u_last[p], s.x1[2] + i);
            for (size_t k = 0; k < 4; ++k) load(y1[p][k], s.y1[k] + i);
        }
        for (size_t t = 0; t < n; ++t) {
            if (first == 0 && t < along.n) along.g[t] = chain.step(along.x[t]);
#pragma GCC unroll 4
            for (size_t p = 0; p < P; ++p) {
                const size_t i = first + p * W;
                V x, b0, b1, a1, gh, gm, gl;
                load(x, d[t] + i);
                load(b0, s.b0[0] + i), load(b1, s.b1[0] + i), load(a1, s.a1[0] + i);
                const V high = b0 * x + b1 * x_last[p] - a1 * y1[p][0];
                load(b0, s.b0[1] + i), load(b1, s.b1[1] + i), load(a1, s.a1[1] + i);
                const V u = b0 * x + b1 * x_last[p] - a1 * y1[p][1];
                load(b0, s.b0[2] + i), load(b1, s.b1[2] + i), load(a1, s.a1[2] + i);
                const V mid = b0 * u + b1 * u_last[p] - a1 * y1[p][2];
                load(b0, s.b0[3] + i), load(b1, s.b1[3] + i), load(a1, s.a1[3] + i);
                const V low = b0 * u + b1 * u_last[p] - a1 * y1[p][3];
                x_last[p] = x, u_last[p] = u;
                y1[p][0] = high, y1[p][1] = u, y1[p][2] = mid, y1[p][3] = low;
                load(gh, s.high + i), load(gm, s.mid + i), load(gl, s.low + i);
                store(v[t] + i, scale * (gh * high + gm * mid + gl * low));
            }
        }
#pragma GCC unroll 4
        for (size_t p = 0; p < P; ++p) {
            const size_t i = first + p * W;
            store(s.x1[0] + i, x_last[p]), store(s.x1[1] + i, x_last[p]);
            store(s.x1[2] + i, u_last[p]), store(s.x1[3] + i, u_last[p]);
            for (size_t k = 0; k < 4; ++k) store(s.y1[k] + i, y1[p][k]);
        }
    }
    *along.chain = chain;
    for (size_t t = n; t < padded; ++t) std::fill_n(v[t], L, 0.0f);
    // The unnormalised Sylvester Hadamard transform of each sample in the order of
    // Network::step, W samples at a time, the mixer inputs turned lines across on the way:
    // what line i is fed back after sample t goes into its row at t + 1 with the next input
    // added, straight while t + 1 < n, and through h for the chunk's last block (h[i][t + 1]
    // the feedback after sample t), whose last sample's feedback stays for the next chunk.
    for (size_t i = 0; i < L; ++i) rows[i][0] = feedback[i] + g[0];
    alignas(64) float h[L][2 * W];
    size_t b = 0;
    for (;; b += W) {
        V o[L];
#pragma GCC unroll 4
        for (size_t i = 0; i < L; i += W)
            transpose_to_registers<V>([&](int r) __attribute__((always_inline)) { return &v[b + r][i]; }, o + i);
#pragma GCC unroll 4
        for (size_t m = 1; m < L; m <<= 1)
#pragma GCC unroll 8
            for (size_t i = 0; i < L; i += m << 1)
#pragma GCC unroll 8
                for (size_t j = i; j < i + m; ++j) {
                    const V a = o[j], c = o[j + m];
                    o[j] = a + c;
                    o[j + m] = a - c;
                }
        if (b + W < n) {
            V x;
            load(x, g + b + 1);
#pragma GCC unroll 16
            for (size_t i = 0; i < L; ++i) store(rows[i] + b + 1, o[i] + x);
        } else {
#pragma GCC unroll 16
            for (size_t i = 0; i < L; ++i) store(&h[i][1], o[i]);
            break;
        }
    }
    for (size_t i = 0; i < L; ++i) {
        for (size_t t = b + 1; t < n; ++t) rows[i][t] = h[i][t - b] + g[t];
        feedback[i] = h[i][n - b];
    }
}

// The Hadamard stage of span M on 16 lanes: lane j without bit M becomes o[j] + o[j + M],
// lane j + M becomes o[j] - o[j + M] (adding the product with -1 is exactly subtracting).
template <int M, class V, int... C>
[[gnu::always_inline]] inline void hadamard_stage(V& v, std::integer_sequence<int, C...>) {
    constexpr V sign = {((C & M) == 0 ? 1.0f : -1.0f)...};
    v = __builtin_shufflevector(v, v, (C & ~M)...) + __builtin_shufflevector(v, v, (C | M)...) * sign;
}

// run_lines where one register holds all 16 lines (AVX-512): the band sections and the
// Hadamard stages run together sample after sample, the stages as lane shuffles, which there
// cost less than a second pass with samples across the lanes.
template <class V>
[[gnu::always_inline]] inline void run_lines_in_one_register(Network::Bands& s, float* __restrict feedback,
                                                             float scale, const float* __restrict g,
                                                             float* const* __restrict rows, float* __restrict even,
                                                             float* __restrict odd, size_t n, Alongside along) {
    constexpr size_t L = Network::LINES;
    static_assert(width<V> == L);
    for (size_t t = 0; t < n; ++t) {
        float e = 0.0f, o = 0.0f;
        for (size_t i = 0; i < L; i += 2) e += rows[i][t], o += rows[i + 1][t];
        even[t] = e, odd[t] = o;
    }
    alignas(64) float d[CHUNK][L];
    alignas(64) float in[CHUNK][L];
    for (size_t b = 0; b < n; b += 16)
        transpose<V>([=](int r) __attribute__((always_inline)) { return rows[r] + b; },
                     [&](int r) __attribute__((always_inline)) { return d[b + r]; });
    V b0[4], b1[4], a1[4], x1[4], y1[4];
    for (size_t k = 0; k < 4; ++k) {
        load(b0[k], s.b0[k]), load(b1[k], s.b1[k]), load(a1[k], s.a1[k]);
        load(x1[k], s.x1[k]), load(y1[k], s.y1[k]);
    }
    V gh, gm, gl, fb;
    load(gh, s.high), load(gm, s.mid), load(gl, s.low), load(fb, feedback);
    constexpr auto c = std::make_integer_sequence<int, L>{};
    InputChain chain = *along.chain;
    for (size_t t = 0; t < n; ++t) {
        if (t < along.n) along.g[t] = chain.step(along.x[t]);
        store(in[t], fb + g[t]);
        V x;
        load(x, d[t]);
        const V high = b0[0] * x + b1[0] * x1[0] - a1[0] * y1[0];
        x1[0] = x, y1[0] = high;
        const V u = b0[1] * x + b1[1] * x1[1] - a1[1] * y1[1];
        x1[1] = x, y1[1] = u;
        const V mid = b0[2] * u + b1[2] * x1[2] - a1[2] * y1[2];
        x1[2] = u, y1[2] = mid;
        const V low = b0[3] * u + b1[3] * x1[3] - a1[3] * y1[3];
        x1[3] = u, y1[3] = low;
        V v = scale * (gh * high + gm * mid + gl * low);
        hadamard_stage<1>(v, c);
        hadamard_stage<2>(v, c);
        hadamard_stage<4>(v, c);
        hadamard_stage<8>(v, c);
        fb = v;
    }
    // Whole blocks of 16 samples straight into the rows, the rest through a block of its own:
    // a row holds only n values to write.
    const size_t whole = n / 16 * 16;
    for (size_t b = 0; b < whole; b += 16)
        transpose<V>([&](int r) __attribute__((always_inline)) { return in[b + r]; },
                     [=](int r) __attribute__((always_inline)) { return rows[r] + b; });
    if (whole < n) {
        for (size_t t = n; t < whole + 16; ++t) std::fill_n(in[t], L, 0.0f);
        alignas(64) float last[L][16];
        transpose<V>(in[whole], L, last[0], 16);
        for (size_t i = 0; i < L; ++i) std::copy_n(last[i], n - whole, rows[i] + whole);
    }
    for (size_t k = 0; k < 4; ++k) store(s.x1[k], x1[k]), store(s.y1[k], y1[k]);
    store(feedback, fb);
    *along.chain = chain;
}

// The output chain's sections as vector lanes, eight lanes per chain (chain c at 8c): its six
// biquads in one vector, its four first-order sections in another. A lane's depth is its
// section's place in the chain; each tick, every lane takes the output its source lane gave
// at the previous tick. Sources name a biquad lane (0..7), a first-order lane (8 + k) or the
// crossover sum high_level * high + low (16); -1 is the chain's input.
struct ChainLane {
    int source;
    int depth;
};
constexpr int PIPE_DEPTH = 8;  // ticks from a sample's input to its output
constexpr int IDLE = 100;       // depth of an unused lane: never inside the masked ticks
constexpr ChainLane BIQUAD_LANES[8] = {
    {-1, 0},                   // boost_500
    {0, 1},                    // cut_2000
    {8, 3},                    // cut_250 after highpass_40
    {2, 4},                    // boost_1000
    {9, 6},                    // cross_high_2 after cross_high_1
    {10, 6},                   // cross_low_2 after cross_low_1
    {6, IDLE}, {7, IDLE}};
constexpr ChainLane FIRST_ORDER_LANES[8] = {
    {1, 2},                    // highpass_40 after cut_2000
    {3, 5},                    // cross_high_1 after boost_1000
    {3, 5},                    // cross_low_1 after boost_1000
    {16, 7},                   // lowpass_4500 after the crossover sum
    {4, IDLE}, {5, IDLE}, {6, IDLE}, {7, IDLE}};

// Shuffle indices over (biquad outputs, first-order outputs) for the biquad lanes' inputs.
template <int W>
constexpr int biquad_route(int j) {
    const int c = j / 8 * 8, s = BIQUAD_LANES[j % 8].source;
    return s < 0 ? j : s < 8 ? c + s : W + c + s - 8;
}
// Shuffle indices over (biquad outputs, crossover sums) for the first-order lanes' inputs;
// the sum sits in the lane of cross_high_2.
template <int W>
constexpr int first_order_route(int j) {
    const int c = j / 8 * 8, s = FIRST_ORDER_LANES[j % 8].source;
    return s == 16 ? W + c + 4 : c + s;
}
// Moves low (lane 5 of a chain) next to high (lane 4) for the crossover sum.
constexpr int next_lane(int j) { return j % 8 == 4 ? j + 1 : j; }

// V: W floats (W = 8 or 16), I: W ints (the lane masks).
template <int W>
struct ChainPipe {
    using V = typename Lanes<W>::V;
    using I = typename Lanes<W>::I;
    static constexpr int C = W / 8;
    V b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};  // biquad lanes
    V f0{}, f1{}, fa{}, x1{}, y1{};               // first-order lanes
    V high_level{};
    I biquad_depth{}, first_order_depth{};
    V xb{}, xf{};  // this tick's inputs

    explicit ChainPipe(OutputChain* const* chains) {
        for (int c = 0; c < C; ++c) {
            OutputChain& o = *chains[c];
            const filters::Biquad* q[6] = {&o.boost_500, &o.cut_2000, &o.cut_250, &o.boost_1000, &o.cross_high_2, &o.cross_low_2};
            const filters::FirstOrder* f[4] = {&o.highpass_40, &o.cross_high_1, &o.cross_low_1, &o.lowpass_4500};
            for (int k = 0; k < 8; ++k) {
                biquad_depth[8 * c + k] = BIQUAD_LANES[k].depth;
                first_order_depth[8 * c + k] = FIRST_ORDER_LANES[k].depth;
            }
            for (int k = 0; k < 6; ++k) {
                const int j = 8 * c + k;
                b0[j] = q[k]->b0, b1[j] = q[k]->b1, b2[j] = q[k]->b2, a1[j] = q[k]->a1, a2[j] = q[k]->a2;
                s1[j] = q[k]->s1, s2[j] = q[k]->s2;
            }
            for (int k = 0; k < 4; ++k) {
                const int j = 8 * c + k;
                f0[j] = f[k]->b0, f1[j] = f[k]->b1, fa[j] = f[k]->a1, x1[j] = f[k]->x1, y1[j] = f[k]->y1;
            }
            high_level[8 * c + 4] = o.high_level;
        }
    }
    void save(OutputChain* const* chains) const {
        for (int c = 0; c < C; ++c) {
            OutputChain& o = *chains[c];
            filters::Biquad* q[6] = {&o.boost_500, &o.cut_2000, &o.cut_250, &o.boost_1000, &o.cross_high_2, &o.cross_low_2};
            filters::FirstOrder* f[4] = {&o.highpass_40, &o.cross_high_1, &o.cross_low_1, &o.lowpass_4500};
            for (int k = 0; k < 6; ++k) q[k]->s1 = s1[8 * c + k], q[k]->s2 = s2[8 * c + k];
            for (int k = 0; k < 4; ++k) f[k]->x1 = x1[8 * c + k], f[k]->y1 = y1[8 * c + k];
        }
    }
    // Tick k: the chains' inputs w[c][k] enter (k < n) and their outputs for sample k - 7
    // leave (k >= 7). Masked ticks step only the lanes whose sample k - depth is in 0 .. n - 1.
    template <bool MASKED, int... J>
    [[gnu::always_inline]] void tick(int k, const float* const* w, float* const* y, int n, std::integer_sequence<int, J...>) {
        // The inputs enter by a blend of broadcasts: writing single lanes would go through
        // memory and stall the vector's reload.
        if (!MASKED || k < n) {
            const V first = {((void)J, w[0][k])...};
            const V second = {((void)J, w[C - 1][k])...};
            const V in = __builtin_shufflevector(first, second, (J < 8 ? J : W + J)...);
            xb = __builtin_shufflevector(xb, in, (J % 8 == 0 ? W + J : J)...);
        }
        const V yb = b0 * xb + s1;
        const V s1_next = b1 * xb - a1 * yb + s2;
        const V s2_next = b2 * xb - a2 * yb;
        const V yf = f0 * xf + f1 * x1 - fa * y1;
        if (MASKED) {
            // depth <= k and depth > k - n: both differences negative, the sign bit spread.
            const I on_b = ((biquad_depth - (k + 1)) & ((k - n) - biquad_depth)) >> 31;
            const I on_f = ((first_order_depth - (k + 1)) & ((k - n) - first_order_depth)) >> 31;
            // Bitwise selects: the conditional operator on vectors becomes a branch per lane.
            s1 = V((I(s1_next) & on_b) | (I(s1) & ~on_b)), s2 = V((I(s2_next) & on_b) | (I(s2) & ~on_b));
            x1 = V((I(xf) & on_f) | (I(x1) & ~on_f)), y1 = V((I(yf) & on_f) | (I(y1) & ~on_f));
        } else {
            s1 = s1_next, s2 = s2_next;
            x1 = xf, y1 = yf;
        }
        if (k >= PIPE_DEPTH - 1 && (!MASKED || k - (PIPE_DEPTH - 1) < n))
            for (int c = 0; c < C; ++c) y[c][k - (PIPE_DEPTH - 1)] = yf[8 * c + 3];
        const V sum = high_level * yb + __builtin_shufflevector(yb, yb, next_lane(J)...);
        xf = __builtin_shufflevector(yb, sum, first_order_route<W>(J)...);
        xb = __builtin_shufflevector(yb, yf, biquad_route<W>(J)...);
    }
};

// One pipe of W lanes over the chains from chains[0] on.
template <int W>
[[gnu::always_inline]] inline void run_pipe(OutputChain* const* chains, const float* const* w, float* const* y,
                                            size_t size) {
    constexpr auto lanes = std::make_integer_sequence<int, W>{};
    ChainPipe<W> pipe(chains);
    const int n = int(size);
    const int fill = std::min(PIPE_DEPTH - 1, n + PIPE_DEPTH - 1);
    int k = 0;
    for (; k < fill; ++k) pipe.template tick<true>(k, w, y, n, lanes);
    for (; k < n; ++k) pipe.template tick<false>(k, w, y, n, lanes);
    for (; k < n + PIPE_DEPTH - 1; ++k) pipe.template tick<true>(k, w, y, n, lanes);
    pipe.save(chains);
}

// Two chains' twenty sections in five four-float registers, chain A's section beside chain
// B's in each pair of lanes: q[0] holds boost_500 and cut_2000, q[1] cut_250 and boost_1000,
// q[2] cross_high_2 and cross_low_2, f[0] highpass_40 and lowpass_4500, f[1] cross_high_1 and
// cross_low_1 (lanes A, B of the first, then A, B of the second). Skewed as ChainPipe, with
// the same depths; every lane is in use and every route is a shuffle within or between two
// registers, which four-float registers do in one instruction. Each biquad's recursion takes
// four dependent operations a tick whatever the width, so AVX2 runs a pair of chains this way
// too rather than in two 8-lane pipes whose routes cross the register's halves. With one
// chain, the B lanes run a copy of chain A, never saved nor heard.
template <int C>
struct PairPipe {
    using V = Lanes<4>::V;
    using I = Lanes<4>::I;
    static constexpr I Q_DEPTH[3] = {{0, 0, 1, 1}, {3, 3, 4, 4}, {6, 6, 6, 6}};
    static constexpr I F_DEPTH[2] = {{2, 2, 7, 7}, {5, 5, 5, 5}};
    struct Coefficients {
        V b0[3], b1[3], b2[3], a1[3], a2[3];
        V f0[2], f1[2], fa[2];
        V high_level;
    };
    alignas(16) Coefficients k{};
    V s1[3]{}, s2[3]{}, x1[2]{}, y1[2]{};
    V xq[3]{}, xf[2]{};  // this tick's inputs

    static void sections(OutputChain& o, filters::Biquad* (&q)[3][2], filters::FirstOrder* (&f)[2][2]) {
        q[0][0] = &o.boost_500, q[0][1] = &o.cut_2000, q[1][0] = &o.cut_250, q[1][1] = &o.boost_1000;
        q[2][0] = &o.cross_high_2, q[2][1] = &o.cross_low_2;
        f[0][0] = &o.highpass_40, f[0][1] = &o.lowpass_4500, f[1][0] = &o.cross_high_1, f[1][1] = &o.cross_low_1;
    }
    explicit PairPipe(OutputChain* const* chains) {
        for (int c = 0; c < 2; ++c) {
            OutputChain& o = *chains[c < C ? c : 0];
            filters::Biquad* q[3][2];
            filters::FirstOrder* f[2][2];
            sections(o, q, f);
            for (int r = 0; r < 3; ++r)
                for (int h = 0; h < 2; ++h) {
                    const int j = 2 * h + c;
                    const filters::Biquad& b = *q[r][h];
                    k.b0[r][j] = b.b0, k.b1[r][j] = b.b1, k.b2[r][j] = b.b2, k.a1[r][j] = b.a1, k.a2[r][j] = b.a2;
                    s1[r][j] = b.s1, s2[r][j] = b.s2;
                }
            for (int r = 0; r < 2; ++r)
                for (int h = 0; h < 2; ++h) {
                    const int j = 2 * h + c;
                    const filters::FirstOrder& s = *f[r][h];
                    k.f0[r][j] = s.b0, k.f1[r][j] = s.b1, k.fa[r][j] = s.a1, x1[r][j] = s.x1, y1[r][j] = s.y1;
                }
            k.high_level[c] = o.high_level;
        }
    }
    void save(OutputChain* const* chains) const {
        for (int c = 0; c < C; ++c) {
            filters::Biquad* q[3][2];
            filters::FirstOrder* f[2][2];
            sections(*chains[c], q, f);
            for (int r = 0; r < 3; ++r)
                for (int h = 0; h < 2; ++h) q[r][h]->s1 = s1[r][2 * h + c], q[r][h]->s2 = s2[r][2 * h + c];
            for (int r = 0; r < 2; ++r)
                for (int h = 0; h < 2; ++h) f[r][h]->x1 = x1[r][2 * h + c], f[r][h]->y1 = y1[r][2 * h + c];
        }
    }
    template <bool MASKED>
    [[gnu::always_inline]] void tick(int t, const float* const* w, float* const* y, int n) {
        if (!MASKED || t < n) {
            const V in = {w[0][t], w[C - 1][t], 0.0f, 0.0f};
            xq[0] = __builtin_shufflevector(in, xq[0], 0, 1, 6, 7);
        }
        V yq[3], yf[2];
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r) {
            yq[r] = k.b0[r] * xq[r] + s1[r];
            const V s1_next = k.b1[r] * xq[r] - k.a1[r] * yq[r] + s2[r];
            const V s2_next = k.b2[r] * xq[r] - k.a2[r] * yq[r];
            if (MASKED) {
                const I on = ((Q_DEPTH[r] - (t + 1)) & ((t - n) - Q_DEPTH[r])) >> 31;
                s1[r] = V((I(s1_next) & on) | (I(s1[r]) & ~on)), s2[r] = V((I(s2_next) & on) | (I(s2[r]) & ~on));
            } else {
                s1[r] = s1_next, s2[r] = s2_next;
            }
        }
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r) {
            yf[r] = k.f0[r] * xf[r] + k.f1[r] * x1[r] - k.fa[r] * y1[r];
            if (MASKED) {
                const I on = ((F_DEPTH[r] - (t + 1)) & ((t - n) - F_DEPTH[r])) >> 31;
                x1[r] = V((I(xf[r]) & on) | (I(x1[r]) & ~on)), y1[r] = V((I(yf[r]) & on) | (I(y1[r]) & ~on));
            } else {
                x1[r] = xf[r], y1[r] = yf[r];
            }
        }
        if (t >= PIPE_DEPTH - 1 && (!MASKED || t - (PIPE_DEPTH - 1) < n)) {
            y[0][t - (PIPE_DEPTH - 1)] = yf[0][2];
            if constexpr (C == 2) y[1][t - (PIPE_DEPTH - 1)] = yf[0][3];
        }
        const V sum = k.high_level * yq[2] + __builtin_shufflevector(yq[2], yq[2], 2, 3, 2, 3);
        xq[0] = __builtin_shufflevector(yq[0], yq[0], 0, 1, 0, 1);
        xq[1] = __builtin_shufflevector(yf[0], yq[1], 0, 1, 4, 5);
        xq[2] = yf[1];
        xf[0] = __builtin_shufflevector(yq[0], sum, 2, 3, 4, 5);
        xf[1] = __builtin_shufflevector(yq[1], yq[1], 2, 3, 2, 3);
    }
};

template <int C>
[[gnu::always_inline]] inline void run_pair(OutputChain* const* chains, const float* const* w, float* const* y,
                                            size_t size) {
    PairPipe<C> pipe(chains);
    const int n = int(size);
    const int fill = std::min(PIPE_DEPTH - 1, n + PIPE_DEPTH - 1);
    int t = 0;
    for (; t < fill; ++t) pipe.template tick<true>(t, w, y, n);
    for (; t < n; ++t) pipe.template tick<false>(t, w, y, n);
    for (; t < n + PIPE_DEPTH - 1; ++t) pipe.template tick<true>(t, w, y, n);
    pipe.save(chains);
}

[[gnu::target("avx512f")]] void lines_avx512(Network::Bands& s, float* feedback, float scale, const float* g,
                                              float* const* rows, float* even, float* odd, size_t n, Alongside along) {
    run_lines_in_one_register<Lanes<16>::V>(s, feedback, scale, g, rows, even, odd, n, along);
}
[[gnu::target("avx512f")]] void one_chain_avx512(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pipe<8>(c, w, y, n);
}
[[gnu::target("avx512f")]] void two_chains_avx512(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pipe<16>(c, w, y, n);
}

[[gnu::target("avx2")]] void lines_avx2(Network::Bands& s, float* feedback, float scale, const float* g,
                                         float* const* rows, float* even, float* odd, size_t n, Alongside along) {
    run_lines<Lanes<8>::V>(s, feedback, scale, g, rows, even, odd, n, along);
}
[[gnu::target("avx2")]] void one_chain_avx2(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pipe<8>(c, w, y, n);
}
[[gnu::target("avx2")]] void two_chains_avx2(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pair<2>(c, w, y, n);
}

void lines_plain(Network::Bands& s, float* feedback, float scale, const float* g, float* const* rows, float* even,
                 float* odd, size_t n, Alongside along) {
    run_lines<Lanes<4>::V>(s, feedback, scale, g, rows, even, odd, n, along);
}
void one_chain_plain(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pair<1>(c, w, y, n);
}
void two_chains_plain(OutputChain* const* c, const float* const* w, float* const* y, size_t n) {
    run_pair<2>(c, w, y, n);
}

constexpr Kernels BY_LEVEL[] = {
    {lines_plain, one_chain_plain, two_chains_plain},
    {lines_avx2, one_chain_avx2, two_chains_avx2},
    {lines_avx512, one_chain_avx512, two_chains_avx512},
};

}  // namespace

const Kernels& kernels(VectorLevel level) { return BY_LEVEL[size_t(level)]; }

}  // namespace dsp::reverb

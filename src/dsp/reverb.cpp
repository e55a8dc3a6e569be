#include "dsp/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/sizing.hpp"
#include "dsp/wider_vectors.hpp"

namespace dsp::reverb {

namespace {

constexpr std::array<size_t, 3> ALLPASS_AT_48K{479, 157, 53};
constexpr size_t EARLY_LOOP_AT_48K = 479;
constexpr float LN_0001 = -6.9077554f;
constexpr float TAP_LEVEL = 0.25118864f;  // -12 dB
constexpr float PI = 3.14159274f;

// Sixteen floats, one per line of the network; element-wise arithmetic keeps each line's
// operations and their order, so a lane computes what the scalar step computes.
using V16 = float __attribute__((vector_size(64)));

// The helpers pass V16 by reference: a 64-byte vector by value has a calling convention of
// its own in the plain x86-64 build.
[[gnu::always_inline]] inline void load16(V16& v, const float* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store16(float* p, const V16& v) { std::memcpy(p, &v, sizeof v); }

// One of the four steps of a 16 x 16 transposition: rows r and r + m (r without bit m)
// exchange the bit m of the column with the bit m of the row.
template <int M, int... C>
[[gnu::always_inline]] inline void swap_bit(V16& a, V16& b, std::integer_sequence<int, C...>) {
    const V16 lo = __builtin_shufflevector(a, b, ((C & M) == 0 ? C : 16 + (C ^ M))...);
    const V16 hi = __builtin_shufflevector(a, b, ((C & M) == 0 ? (C ^ M) : 16 + C)...);
    a = lo, b = hi;
}

// Rows of 16 floats, 16 apart in `from` (stride `from_stride`), become columns in `to`.
[[gnu::always_inline]] inline void transpose16(const float* from, size_t from_stride, float* to, size_t to_stride) {
    V16 v[16];
    for (size_t r = 0; r < 16; ++r) load16(v[r], from + r * from_stride);
    constexpr auto c = std::make_integer_sequence<int, 16>{};
    for (size_t r = 0; r < 16; ++r)
        if ((r & 1) == 0) swap_bit<1>(v[r], v[r + 1], c);
    for (size_t r = 0; r < 16; ++r)
        if ((r & 2) == 0) swap_bit<2>(v[r], v[r + 2], c);
    for (size_t r = 0; r < 16; ++r)
        if ((r & 4) == 0) swap_bit<4>(v[r], v[r + 4], c);
    for (size_t r = 0; r < 8; ++r) swap_bit<8>(v[r], v[r + 8], c);
    for (size_t r = 0; r < 16; ++r) store16(to + r * to_stride, v[r]);
}

// The Hadamard stage of span M on 16 lanes: lane j without bit M becomes o[j] + o[j + M],
// lane j + M becomes o[j] - o[j + M] (adding the product with -1 is exactly subtracting).
template <int M, int... C>
[[gnu::always_inline]] inline void hadamard_stage(V16& v, std::integer_sequence<int, C...>) {
    constexpr V16 sign = {((C & M) == 0 ? 1.0f : -1.0f)...};
    v = __builtin_shufflevector(v, v, (C & ~M)...) + __builtin_shufflevector(v, v, (C | M)...) * sign;
}

// The body of Network::process: rows[i] holds line i's next n values (zero-padded to a whole
// block of 16) and is overwritten with the values to push. Samples run one after another with
// the 16 lines in one vector: the band sections, the gains and the Hadamard stages in the
// order of Network::step. The input chain in `along` steps its sample t with sample t.
QUORVA_WIDER_VECTORS void run_lines(Network::Bands& s, float* __restrict feedback, float scale, const float* __restrict g,
                                    float (*__restrict rows)[CHUNK], float* __restrict even,
                                    float* __restrict odd, size_t n, Alongside along) {
    constexpr size_t L = Network::LINES;
    // The even and odd tap sums, samples across: each sample's sums add its lines in order.
    for (size_t t = 0; t < n; ++t) {
        float e = 0.0f, o = 0.0f;
        for (size_t i = 0; i < L; i += 2) e += rows[i][t], o += rows[i + 1][t];
        even[t] = e, odd[t] = o;
    }
    alignas(64) float d[CHUNK][L];
    alignas(64) float in[CHUNK][L];
    for (size_t b = 0; b < n; b += 16) transpose16(&rows[0][b], CHUNK, d[b], L);
    V16 b0[4], b1[4], a1[4], x1[4], y1[4];
    for (size_t k = 0; k < 4; ++k) {
        load16(b0[k], s.b0[k]), load16(b1[k], s.b1[k]), load16(a1[k], s.a1[k]);
        load16(x1[k], s.x1[k]), load16(y1[k], s.y1[k]);
    }
    V16 gh, gm, gl, fb;
    load16(gh, s.high), load16(gm, s.mid), load16(gl, s.low), load16(fb, feedback);
    constexpr auto c = std::make_integer_sequence<int, 16>{};
    InputChain chain = *along.chain;
    for (size_t t = 0; t < n; ++t) {
        if (t < along.n) along.g[t] = chain.step(along.x[t]);
        store16(in[t], fb + g[t]);
        V16 x;
        load16(x, d[t]);
        const V16 high = b0[0] * x + b1[0] * x1[0] - a1[0] * y1[0];
        x1[0] = x, y1[0] = high;
        const V16 u = b0[1] * x + b1[1] * x1[1] - a1[1] * y1[1];
        x1[1] = x, y1[1] = u;
        const V16 mid = b0[2] * u + b1[2] * x1[2] - a1[2] * y1[2];
        x1[2] = u, y1[2] = mid;
        const V16 low = b0[3] * u + b1[3] * x1[3] - a1[3] * y1[3];
        x1[3] = u, y1[3] = low;
        V16 v = scale * (gh * high + gm * mid + gl * low);
        hadamard_stage<1>(v, c);
        hadamard_stage<2>(v, c);
        hadamard_stage<4>(v, c);
        hadamard_stage<8>(v, c);
        fb = v;
    }
    const size_t padded = (n + 15) / 16 * 16;
    for (size_t t = n; t < padded; ++t) std::fill_n(in[t], L, 0.0f);
    for (size_t b = 0; b < n; b += 16) transpose16(in[b], L, &rows[0][b], CHUNK);
    for (size_t k = 0; k < 4; ++k) store16(s.x1[k], x1[k]), store16(s.y1[k], y1[k]);
    store16(feedback, fb);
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

// V: W floats, I: W ints (the lane masks).
template <class V, class I>
struct ChainPipe {
    static constexpr int W = int(sizeof(V) / sizeof(float)), C = W / 8;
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
    [[gnu::always_inline]] void run(const float* const* w, float* const* y, int n) {
        constexpr auto lanes = std::make_integer_sequence<int, W>{};
        const int fill = std::min(PIPE_DEPTH - 1, n + PIPE_DEPTH - 1);
        int k = 0;
        for (; k < fill; ++k) tick<true>(k, w, y, n, lanes);
        for (; k < n; ++k) tick<false>(k, w, y, n, lanes);
        for (; k < n + PIPE_DEPTH - 1; ++k) tick<true>(k, w, y, n, lanes);
    }
};

using V8 = float __attribute__((vector_size(32)));
using I8 = int __attribute__((vector_size(32)));
using I16 = int __attribute__((vector_size(64)));

QUORVA_WIDER_VECTORS void run_one_chain(OutputChain* const* chains, const float* const* w, float* const* y, size_t n) {
    ChainPipe<V8, I8> pipe(chains);
    pipe.run(w, y, int(n));
    pipe.save(chains);
}

QUORVA_WIDER_VECTORS void run_two_chains(OutputChain* const* chains, const float* const* w, float* const* y, size_t n) {
    ChainPipe<V16, I16> pipe(chains);
    pipe.run(w, y, int(n));
    pipe.save(chains);
}

// Second-order sections with the Butterworth pole pair of a third-order design (denominator
// K^2 + K + 1); with a first-order section at the same corner they make the 2 kHz crossover.
void set_crossover_section(filters::Biquad& q, bool highpass, float frequency, float rate) {
    const float f = std::min(frequency, 0.45f * rate);
    const float k = 1.0f / std::tan(PI * f / rate);
    const float k2 = k * k;
    const float a0 = k2 + k + 1.0f;
    if (highpass) {
        q.b0 = k2 / a0;
        q.b1 = -2.0f * k2 / a0;
        q.b2 = k2 / a0;
    } else {
        q.b0 = 1.0f / a0;
        q.b1 = 2.0f / a0;
        q.b2 = 1.0f / a0;
    }
    q.a1 = 2.0f * (1.0f - k2) / a0;
    q.a2 = (k2 - k + 1.0f) / a0;
}

}  // namespace

size_t scaled_length(size_t samples_at_48k, float rate) {
    return std::max<size_t>(1, round_to_count(float(samples_at_48k) * rate / 48000.0f));
}

Line::Line(size_t samples_at_48k, float rate) : buffer(scaled_length(samples_at_48k, rate)) {
    prepare(samples_at_48k, rate);
}
void Line::prepare(size_t samples_at_48k, float rate) {
    length = scaled_length(samples_at_48k, rate);
    // A fresh buffer rather than a longer one: the old values are cleared anyway, and a new
    // zeroed allocation needs no copy and no clearing.
    if (length > buffer.size()) {
        buffer = std::vector<float, Zeroed<float>>(length);
        written = 0;
    }
    reset();
}
void Line::reset() {
    // The part in use at this rate is cleared (the rest is never read at it), and of that
    // only what was ever written.
    std::fill_n(buffer.begin(), std::min(length, written), 0.0f);
    if (written <= length) written = 0;
    position = 0;
}
void Line::take(const Line& from) {
    length = std::min(from.length, buffer.size());
    std::copy_n(from.buffer.begin(), length, buffer.begin());
    mark_written();
    position = from.position < length ? from.position : 0;
}

namespace {

// m allpass steps on consecutive buffer cells, in place: each cell is read, then written.
void allpass_span(float* __restrict cells, float* __restrict x, size_t m, float g) {
    for (size_t t = 0; t < m; ++t) {
        const float d = cells[t];
        const float w = x[t] - g * d;
        cells[t] = w;
        x[t] = d + g * w;
    }
}

}  // namespace

void Allpass::process(float* x, size_t n) {
    // No cell is visited twice in a run (n <= length), so stepping the cells in place, each
    // read before it is written, is the same as reading all first.
    const size_t first = std::min(n, length - position);
    allpass_span(buffer.data() + position, x, first, gain);
    allpass_span(buffer.data(), x + first, n - first, gain);
    mark_written();
    position = n - first > 0 || position + first == length ? n - first : position + first;
}

void Delay::peek(float* out, size_t n) const {
    const size_t first = std::min(n, length - position);
    std::copy_n(buffer.data() + position, first, out);
    std::copy_n(buffer.data(), n - first, out + first);
}

void Delay::push(const float* in, size_t n) {
    const size_t first = std::min(n, length - position);
    std::copy_n(in, first, buffer.data() + position);
    std::copy_n(in + first, n - first, buffer.data());
    mark_written();
    position = n - first > 0 || position + first == length ? n - first : position + first;
}

Early::Early(float rate)
    : chain_a{Allpass(ALLPASS_AT_48K[0], rate), Allpass(ALLPASS_AT_48K[1], rate),
              Allpass(ALLPASS_AT_48K[2], rate)},
      chain_b{Allpass(ALLPASS_AT_48K[0], rate), Allpass(ALLPASS_AT_48K[1], rate),
              Allpass(ALLPASS_AT_48K[2], rate)},
      loop(EARLY_LOOP_AT_48K, rate) {
    lowpass.set_lowpass(1000.0f, rate);
}

void Early::prepare(float rate) {
    for (size_t i = 0; i < 3; ++i) {
        chain_a[i].prepare(ALLPASS_AT_48K[i], rate);
        chain_b[i].prepare(ALLPASS_AT_48K[i], rate);
    }
    loop.prepare(EARLY_LOOP_AT_48K, rate);
    lowpass = {};
    lowpass.set_lowpass(1000.0f, rate);
    feedback = 0.0f;
}

size_t Early::shortest() const {
    size_t n = loop.length;
    for (const Allpass& a : chain_a) n = std::min(n, a.length);
    for (const Allpass& b : chain_b) n = std::min(n, b.length);
    return n;
}

void Early::process(const float* g, float* e, size_t n) {
    // The loop returns at step t what step() would have kept in `feedback` after step t - 1.
    float back[CHUNK];
    loop.peek(back, n);
    e[0] = g[0] + feedback;
    for (size_t t = 1; t < n; ++t) e[t] = g[t] + back[t - 1];
    feedback = back[n - 1];
    for (Allpass& a : chain_a) a.process(e, n);
    float t_buf[CHUNK];
    filters::FirstOrder lp = lowpass;
    for (size_t t = 0; t < n; ++t) t_buf[t] = lp.step(loop_gain * e[t]);
    lowpass = lp;
    for (Allpass& b : chain_b) b.process(t_buf, n);
    loop.push(t_buf, n);
}

void Early::take(const Early& from) {
    for (size_t i = 0; i < 3; ++i) {
        chain_a[i].take(from.chain_a[i]);
        chain_a[i].gain = from.chain_a[i].gain;
        chain_b[i].take(from.chain_b[i]);
        chain_b[i].gain = from.chain_b[i].gain;
    }
    loop.take(from.loop);
    lowpass = from.lowpass;
    loop_gain = from.loop_gain;
    feedback = from.feedback;
}

void Early::reset() {
    for (Allpass& a : chain_a) a.reset();
    for (Allpass& b : chain_b) b.reset();
    loop.reset();
    lowpass.reset();
    feedback = 0.0f;
}

Network::Network(float rate) {
    lines.reserve(LINES);
    for (size_t i = 0; i < LINES; ++i) lines.emplace_back(LENGTHS_AT_48K[i], rate);
    prepare(rate);
}

void Network::prepare(float rate) {
    for (size_t i = 0; i < LINES; ++i) {
        lines[i].prepare(LENGTHS_AT_48K[i], rate);
        lengths[i] = lines[i].length;
    }
    filters::FirstOrder s[4];
    s[0].set_highpass(1000.0f, rate);
    s[1].set_lowpass(1000.0f, rate);
    s[2].set_highpass(500.0f, rate);
    s[3].set_lowpass(500.0f, rate);
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < LINES; ++i) {
            bands.b0[k][i] = s[k].b0, bands.b1[k][i] = s[k].b1, bands.a1[k][i] = s[k].a1;
            bands.x1[k][i] = 0.0f, bands.y1[k][i] = 0.0f;
        }
    feedback.fill(0.0f);
}

void Network::set_decay(float time, float rate) {
    const float t = std::clamp(time, 0.0f, 10.0f);
    const float seconds = 1.0f + 0.9f * t;
    // Each band loses 60 dB in its own time: highs 1.5 T, mids T, lows T / 1.5.
    const float band_seconds[3] = {1.5f * seconds, seconds, seconds / 1.5f};
    for (size_t i = 0; i < LINES; ++i) {
        const float l = float(lengths[i]);
        bands.high[i] = std::exp(l * LN_0001 / (band_seconds[0] * rate));
        bands.mid[i] = std::exp(l * LN_0001 / (band_seconds[1] * rate));
        bands.low[i] = std::exp(l * LN_0001 / (band_seconds[2] * rate));
    }
    // 0.25 normalises the 16-point Hadamard matrix.
    output_scale = 0.25f * (0.9f + 0.05f * std::clamp((t - 5.0f) / 5.0f, 0.0f, 1.0f));
}

void Network::reset() {
    for (Delay& d : lines) d.reset();
    for (size_t k = 0; k < 4; ++k) std::fill_n(bands.x1[k], LINES, 0.0f), std::fill_n(bands.y1[k], LINES, 0.0f);
    feedback.fill(0.0f);
}

std::array<float, 2> Network::step(float g) {
    std::array<float, LINES> o;
    std::array<float, 2> taps{0.0f, 0.0f};
    for (size_t i = 0; i < LINES; ++i) {
        const float d = lines[i].step(feedback[i] + g);
        const float high = bands.step(0, i, d);
        const float u = bands.step(1, i, d);
        const float mid = bands.step(2, i, u);
        const float low = bands.step(3, i, u);
        o[i] = output_scale * (bands.high[i] * high + bands.mid[i] * mid + bands.low[i] * low);
        taps[i & 1] += d;
    }
    // Unnormalised Sylvester Hadamard transform: fb_k = sum_i (-1)^popcount(i & k) o_i.
    for (size_t h = 1; h < LINES; h <<= 1) {
        for (size_t i = 0; i < LINES; i += h << 1) {
            for (size_t j = i; j < i + h; ++j) {
                const float a = o[j], b = o[j + h];
                o[j] = a + b;
                o[j + h] = a - b;
            }
        }
    }
    feedback = o;
    return taps;
}

void Network::take(const Network& from) {
    for (size_t i = 0; i < LINES; ++i) lines[i].take(from.lines[i]);
    lengths = from.lengths;
    bands = from.bands;
    feedback = from.feedback;
    output_scale = from.output_scale;
}

size_t Network::shortest() const {
    return *std::min_element(lengths.begin(), lengths.end());
}

void Network::process(const float* g, float* even, float* odd, size_t n, Alongside along) {
    // Each line's next n values, one row per line, the rows padded with zeros to whole blocks
    // of 16 samples for the transposition.
    alignas(64) float rows[LINES][CHUNK];
    const size_t padded = (n + 15) / 16 * 16;
    for (size_t i = 0; i < LINES; ++i) {
        lines[i].peek(rows[i], n);
        std::fill(rows[i] + n, rows[i] + padded, 0.0f);
    }
    InputChain idle;
    run_lines(bands, feedback.data(), output_scale, g, rows, even, odd, n,
              along.n > 0 ? along : Alongside{&idle, nullptr, nullptr, 0});
    for (size_t i = 0; i < LINES; ++i) lines[i].push(rows[i], n);
}

Reverb::Reverb(int side, float sample_rate)
    : early_(sample_rate),
      network_(sample_rate),
      side_(side != 0 ? 1 : 0),
      sample_rate_(sample_rate) {
    prepare(sample_rate, 1);
}

void Reverb::design_filters() {
    const float r = sample_rate_;
    input_.design(r);
    output_.design(r);
}

void InputChain::design(float r) {
    *this = {};
    cut_500.set_peak(-6.0f, 500.0f, 500.0f, r);
    boost_2000.set_peak(6.0f, 2000.0f, 2000.0f, r);
    lowpass_4000.set_lowpass(4000.0f, r);
}

void InputChain::reset() {
    cut_500.reset();
    boost_2000.reset();
    lowpass_4000.reset();
}

void OutputChain::design(float r) {
    *this = {};
    boost_500.set_peak(6.0f, 500.0f, 500.0f, r);
    cut_2000.set_peak(-6.0f, 2000.0f, 2000.0f, r);
    highpass_40.set_highpass(40.0f, r);
    cut_250.set_peak(-3.0f, 250.0f, 250.0f, r);
    boost_1000.set_peak(3.0f, 1000.0f, 1000.0f, r);
    cross_high_1.set_highpass(2000.0f, r);
    set_crossover_section(cross_high_2, true, 2000.0f, r);
    cross_low_1.set_lowpass(2000.0f, r);
    set_crossover_section(cross_low_2, false, 2000.0f, r);
    lowpass_4500.set_lowpass(4500.0f, r);
}

void OutputChain::reset() {
    for (filters::Biquad* q : {&boost_500, &cut_2000, &cut_250, &boost_1000, &cross_high_2, &cross_low_2}) q->reset();
    for (filters::FirstOrder* s : {&highpass_40, &cross_high_1, &cross_low_1, &lowpass_4500}) s->reset();
}

void process_chains(OutputChain* const* chains, size_t count, const float* const* w, float* const* y, size_t n) {
    if (n == 0) return;
    if (count == 2)
        run_two_chains(chains, w, y, n);
    else
        run_one_chain(chains, w, y, n);
}

void Reverb::prepare(float sample_rate, size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    design_filters();
    early_.prepare(sample_rate);
    network_.prepare(sample_rate);
    configure(settings_);
    reset();
}

void Reverb::configure(const Settings& settings) {
    settings_ = settings;
    const float mix = settings.mix, time = settings.time;
    const float m = std::clamp(mix / 10.0f, 0.0f, 1.0f);
    // Switched off: the tail never resumes when the mix comes back.
    if (!(m > 0.0f) && amount_ > 0.0f) reset();
    amount_ = m;
    norm_ = std::sqrt((1.0f - m) * (1.0f - m) + m * m);
    network_.set_decay(time, sample_rate_);
}

void Reverb::reset() {
    early_.reset();
    network_.reset();
    input_.reset();
    output_.reset();
}

void Reverb::visit_buffers(BufferVisitor& visit) {
    const auto line = [&visit](Line& l) { visit(l.buffer.data(), l.length); };
    for (Allpass& a : early_.chain_a) line(a);
    for (Allpass& b : early_.chain_b) line(b);
    line(early_.loop);
    for (Delay& d : network_.lines) line(d);
}

void Reverb::process(std::span<float> samples) { run(samples.data(), nullptr, nullptr, samples.size()); }

void Reverb::process_shared(float* samples, Reverb& other, float* other_samples, size_t n) {
    run(samples, &other, other_samples, n);
}

void Reverb::follow(const Reverb& leader) {
    input_ = leader.input_;
    early_.take(leader.early_);
    network_.take(leader.network_);
}

void Reverb::run(float* samples, Reverb* other, float* other_samples, size_t size) {
    const float m = amount_;
    if (!(m > 0.0f) || size == 0) return;
    float poison = 0.0f;  // stays 0 while every output is finite
    const size_t limit = std::min({CHUNK, early_.shortest(), network_.shortest()});
    // The input chain, copied to a local for the run, steps each chunk's samples while the
    // network runs the chunk before (the first chunk's on its own); every chunk but the last
    // is `limit` long, segments being whole chunks.
    InputChain input = input_;
    const size_t segment = SEGMENT / limit * limit;
    float g[2][CHUNK];
    size_t current = 0;
    for (size_t t = 0, n = std::min(limit, size); t < n; ++t) g[current][t] = input.step(samples[t]);
    OutputChain* chains[2] = {&output_, other ? &other->output_ : nullptr};
    const size_t count = other ? 2 : 1;
    // Side c hears the network's odd lines on side 0, its even lines on side 1.
    const size_t heard[2] = {side_ == 0 ? 1u : 0u, other && other->side_ == 0 ? 1u : 0u};
    float* outputs[2] = {samples, other_samples};
    const float norm = norm_;
    // The output chains run over a segment of whole chunks at once: the longer the run, the
    // less the skew's filling and draining costs.
    for (size_t at = 0; at < size; at += segment) {
        const size_t length = std::min(segment, size - at);
        float w[2][SEGMENT];
        for (size_t start = 0; start < length; start += limit) {
            const size_t n = std::min(limit, length - start);
            const size_t next = at + start + n;
            const Alongside along{&input, samples + next, g[current ^ 1], std::min(limit, size - next)};
            float e[CHUNK], taps[2][CHUNK];
            early_.process(g[current], e, n);
            network_.process(g[current], taps[0], taps[1], n, along);
            current ^= 1;
            for (size_t c = 0; c < count; ++c)
                for (size_t t = 0; t < n; ++t) w[c][start + t] = 0.5f * (e[t] + TAP_LEVEL * taps[heard[c]][t]);
        }
        float* z[2] = {w[0], w[1]};
        const float* in[2] = {w[0], w[1]};
        process_chains(chains, count, in, z, length);
        // Sample t's output: the dry sample and the wet sum from the side's own taps.
        for (size_t c = 0; c < count; ++c) {
            float* x = outputs[c] + at;
            for (size_t t = 0; t < length; ++t) {
                const float y = (x[t] * (1.0f - m) + z[c][t] * m) / norm;
                poison += y - y;
                x[t] = y;
            }
        }
    }
    input_ = input;
    if (!(poison == 0.0f)) {
        reset();
        if (other) other->reset();
    }
}

}  // namespace dsp::reverb

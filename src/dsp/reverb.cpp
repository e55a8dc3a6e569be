#include "dsp/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/sizing.hpp"

namespace dsp::reverb {

namespace {

constexpr std::array<size_t, 3> ALLPASS_AT_48K{479, 157, 53};
constexpr size_t EARLY_LOOP_AT_48K = 479;
constexpr float LN_0001 = -6.9077554f;
constexpr float TAP_LEVEL = 0.25118864f;  // -12 dB
constexpr float PI = 3.14159274f;

// Four floats as one SSE-sized value; the compiler keeps the arithmetic element-wise.
using V4 = float __attribute__((vector_size(16)));
V4 splat(float x) { return V4{x, x, x, x}; }
V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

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

void Allpass::process(float* x, size_t n) {
    // No value written in this run is read in it (n <= length), so the reads come first.
    float d[CHUNK];
    const float* buf = buffer.data();
    const size_t first = std::min(n, length - position);
    std::copy_n(buf + position, first, d);
    std::copy_n(buf, n - first, d + first);
    float w[CHUNK];
    const float g = gain;
    for (size_t t = 0; t < n; ++t) {
        w[t] = x[t] - g * d[t];
        x[t] = d[t] + g * w[t];
    }
    std::copy_n(w, first, buffer.data() + position);
    std::copy_n(w + first, n - first, buffer.data());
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
        Bands& b = bands[i];
        b.s0 = {}, b.s1 = {}, b.s2 = {}, b.s3 = {};
        b.s0.set_highpass(1000.0f, rate);
        b.s1.set_lowpass(1000.0f, rate);
        b.s2.set_highpass(500.0f, rate);
        b.s3.set_lowpass(500.0f, rate);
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
        bands[i].high = std::exp(l * LN_0001 / (band_seconds[0] * rate));
        bands[i].mid = std::exp(l * LN_0001 / (band_seconds[1] * rate));
        bands[i].low = std::exp(l * LN_0001 / (band_seconds[2] * rate));
    }
    // 0.25 normalises the 16-point Hadamard matrix.
    output_scale = 0.25f * (0.9f + 0.05f * std::clamp((t - 5.0f) / 5.0f, 0.0f, 1.0f));
}

void Network::reset() {
    for (Delay& d : lines) d.reset();
    for (Bands& b : bands) {
        b.s0.reset();
        b.s1.reset();
        b.s2.reset();
        b.s3.reset();
    }
    feedback.fill(0.0f);
}

std::array<float, 2> Network::step(float g) {
    std::array<float, LINES> o;
    std::array<float, 2> taps{0.0f, 0.0f};
    for (size_t i = 0; i < LINES; ++i) {
        const float d = lines[i].step(feedback[i] + g);
        Bands& b = bands[i];
        const float high = b.s0.step(d);
        const float u = b.s1.step(d);
        const float mid = b.s2.step(u);
        const float low = b.s3.step(u);
        o[i] = output_scale * (b.high * high + b.mid * mid + b.low * low);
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

void Network::process(const float* g, float* even, float* odd, size_t n) {
    // Lines across, samples down: each sample's 16 lines are one contiguous row, so the band
    // filters, the gains and the Hadamard stages run on all lines at once.
    alignas(64) float d[CHUNK][LINES];
    alignas(64) float in[CHUNK][LINES];
    for (size_t i = 0; i < LINES; ++i) {
        const Delay& line = lines[i];
        const size_t first = std::min(n, line.length - line.position);
        const float* from = line.buffer.data() + line.position;
        for (size_t t = 0; t < first; ++t) d[t][i] = from[t];
        for (size_t t = first; t < n; ++t) d[t][i] = line.buffer[t - first];
    }
    // Four lines per vector, lines 4q .. 4q + 3 in vector q. Element-wise arithmetic in the
    // same order as step(), so the result is the same to the bit.
    constexpr size_t Q = LINES / 4;
    V4 b0[4][Q], b1[4][Q], a1[4][Q], x1[4][Q], y1[4][Q];
    V4 gh[Q], gm[Q], gl[Q], fb[Q];
    for (size_t i = 0; i < LINES; ++i) {
        const size_t q = i / 4, l = i % 4;
        const filters::FirstOrder* s[4] = {&bands[i].s0, &bands[i].s1, &bands[i].s2, &bands[i].s3};
        for (size_t f = 0; f < 4; ++f) {
            b0[f][q][l] = s[f]->b0, b1[f][q][l] = s[f]->b1, a1[f][q][l] = s[f]->a1;
            x1[f][q][l] = s[f]->x1, y1[f][q][l] = s[f]->y1;
        }
        gh[q][l] = bands[i].high, gm[q][l] = bands[i].mid, gl[q][l] = bands[i].low;
        fb[q][l] = feedback[i];
    }
    const V4 scale = splat(output_scale);
    // x + y * sign is exactly x - y where sign is -1: the within-vector Hadamard stages.
    const V4 sign_1 = {1.0f, -1.0f, 1.0f, -1.0f}, sign_2 = {1.0f, 1.0f, -1.0f, -1.0f};
    for (size_t t = 0; t < n; ++t) {
        const V4 gt = splat(g[t]);
        V4 o[Q];
        for (size_t q = 0; q < Q; ++q) {
            store(&in[t][4 * q], fb[q] + gt);
            const V4 x = load(&d[t][4 * q]);
            const V4 high = b0[0][q] * x + b1[0][q] * x1[0][q] - a1[0][q] * y1[0][q];
            x1[0][q] = x, y1[0][q] = high;
            const V4 u = b0[1][q] * x + b1[1][q] * x1[1][q] - a1[1][q] * y1[1][q];
            x1[1][q] = x, y1[1][q] = u;
            const V4 mid = b0[2][q] * u + b1[2][q] * x1[2][q] - a1[2][q] * y1[2][q];
            x1[2][q] = u, y1[2][q] = mid;
            const V4 low = b0[3][q] * u + b1[3][q] * x1[3][q] - a1[3][q] * y1[3][q];
            x1[3][q] = u, y1[3][q] = low;
            V4 v = scale * (gh[q] * high + gm[q] * mid + gl[q] * low);
            v = __builtin_shufflevector(v, v, 0, 0, 2, 2) + __builtin_shufflevector(v, v, 1, 1, 3, 3) * sign_1;
            v = __builtin_shufflevector(v, v, 0, 1, 0, 1) + __builtin_shufflevector(v, v, 2, 3, 2, 3) * sign_2;
            o[q] = v;
        }
        for (size_t q = 0; q < Q; q += 2) {
            const V4 a = o[q], b = o[q + 1];
            o[q] = a + b, o[q + 1] = a - b;
        }
        for (size_t q = 0; q < Q / 2; ++q) {
            const V4 a = o[q], b = o[q + 2];
            o[q] = a + b, o[q + 2] = a - b;
        }
        for (size_t q = 0; q < Q; ++q) fb[q] = o[q];
        float sums[2] = {0.0f, 0.0f};
        for (size_t i = 0; i < LINES; i += 2) sums[0] += d[t][i], sums[1] += d[t][i + 1];
        even[t] = sums[0];
        odd[t] = sums[1];
    }
    for (size_t i = 0; i < LINES; ++i) {
        const size_t q = i / 4, l = i % 4;
        filters::FirstOrder* s[4] = {&bands[i].s0, &bands[i].s1, &bands[i].s2, &bands[i].s3};
        for (size_t f = 0; f < 4; ++f) s[f]->x1 = x1[f][q][l], s[f]->y1 = y1[f][q][l];
        feedback[i] = fb[q][l];
        Delay& line = lines[i];
        const size_t first = std::min(n, line.length - line.position);
        float* to = line.buffer.data() + line.position;
        for (size_t t = 0; t < first; ++t) to[t] = in[t][i];
        for (size_t t = first; t < n; ++t) line.buffer[t - first] = in[t][i];
        line.mark_written();
        line.position = n - first > 0 || line.position + first == line.length ? n - first : line.position + first;
    }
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
    in_cut_500 = {}, in_boost_2000 = {}, in_lowpass_4000 = {};
    in_cut_500.set_peak(-6.0f, 500.0f, 500.0f, r);
    in_boost_2000.set_peak(6.0f, 2000.0f, 2000.0f, r);
    in_lowpass_4000.set_lowpass(4000.0f, r);
    output_.design(r);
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
    in_cut_500.reset();
    in_boost_2000.reset();
    in_lowpass_4000.reset();
    output_.reset();
}

void Reverb::prefault() {
    const auto line = [](Line& l) { dsp::prefault(l.buffer.data(), l.length); };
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
    in_cut_500 = leader.in_cut_500;
    in_boost_2000 = leader.in_boost_2000;
    in_lowpass_4000 = leader.in_lowpass_4000;
    early_.take(leader.early_);
    network_.take(leader.network_);
}

void Reverb::run(float* samples, Reverb* other, float* other_samples, size_t size) {
    const float m = amount_;
    if (!(m > 0.0f) || size == 0) return;
    float poison = 0.0f;  // stays 0 while every output is finite
    const size_t limit = std::min({CHUNK, early_.shortest(), network_.shortest()});
    // Filters copied to locals for the run keep their state in registers.
    filters::Biquad cut_500 = in_cut_500, boost_2000 = in_boost_2000;
    filters::FirstOrder lowpass_4000 = in_lowpass_4000;
    OutputChain out = output_;
    OutputChain other_out = other ? other->output_ : OutputChain{};
    // The side hears the network's odd lines on side 0, its even lines on side 1.
    float taps[2][CHUNK];
    const float* heard = taps[side_ == 0 ? 1 : 0];
    const float norm = norm_;
    // Sample t's output: the dry sample and the wet sum from the side's own taps.
    const auto mix = [m, norm, &poison](float x, float z) {
        const float y = (x * (1.0f - m) + z * m) / norm;
        poison += y - y;
        return y;
    };
    for (size_t start = 0; start < size; start += limit) {
        const size_t n = std::min(limit, size - start);
        float* x = samples + start;
        float g[CHUNK], e[CHUNK];
        for (size_t t = 0; t < n; ++t) g[t] = lowpass_4000.step(boost_2000.step(cut_500.step(x[t])));
        early_.process(g, e, n);
        network_.process(g, taps[0], taps[1], n);
        for (size_t t = 0; t < n; ++t) x[t] = mix(x[t], out.step(0.5f * (e[t] + TAP_LEVEL * heard[t])));
        if (other) {
            const float* other_heard = taps[other->side_ == 0 ? 1 : 0];
            float* y = other_samples + start;
            for (size_t t = 0; t < n; ++t)
                y[t] = mix(y[t], other_out.step(0.5f * (e[t] + TAP_LEVEL * other_heard[t])));
        }
    }
    in_cut_500 = cut_500, in_boost_2000 = boost_2000, in_lowpass_4000 = lowpass_4000;
    output_ = out;
    if (other) other->output_ = other_out;
    if (!(poison == 0.0f)) {
        reset();
        if (other) other->reset();
    }
}

}  // namespace dsp::reverb

#include "dsp/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/sizing.hpp"
#include "dsp/reverb_kernels.hpp"

namespace dsp::reverb {

namespace {

constexpr std::array<size_t, 3> ALLPASS_AT_48K{479, 157, 53};
constexpr size_t EARLY_LOOP_AT_48K = 479;
constexpr float LN_0001 = -6.9077554f;
constexpr float TAP_LEVEL = 0.25118864f;  // -12 dB
constexpr float PI = 3.14159274f;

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

namespace {

// x[t] = (x[t] * (1 - m) + z[t] * m) / norm; whether an output was not finite (y - y is then
// NaN, not 0), a flag per sample or'd rather than a sum, whose additions would wait on each
// other. Four samples a register: the compiler leaves a loop with a division and a flag as
// it is written.
bool blend(float* x, const float* z, size_t n, float m, float norm) {
    using V = float __attribute__((vector_size(16)));
    using I = int __attribute__((vector_size(16)));
    const V keep = V{} + (1.0f - m), mix = V{} + m, by = V{} + norm, zero{};
    I bad{};
    size_t t = 0;
    for (; t + 4 <= n; t += 4) {
        V a, b;
        std::memcpy(&a, x + t, sizeof a);
        std::memcpy(&b, z + t, sizeof b);
        const V y = (a * keep + b * mix) / by;
        bad |= (y - y) != zero;
        std::memcpy(x + t, &y, sizeof y);
    }
    bool poisoned = (bad[0] | bad[1] | bad[2] | bad[3]) != 0;
    for (; t < n; ++t) {
        const float y = (x[t] * (1.0f - m) + z[t] * m) / norm;
        poisoned |= !(y - y == 0.0f);
        x[t] = y;
    }
    return poisoned;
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

void Network::process(const float* g, float* even, float* odd, size_t n, Alongside along, VectorLevel level) {
    // Each line's next n values, read and overwritten in place where they lie in one run of
    // its buffer with room for a whole block of 16 (what lies past them is read, unused);
    // otherwise through a copy, padded with zeros, pushed back after.
    alignas(64) float copies[LINES][CHUNK];
    float* rows[LINES];
    bool copied[LINES];
    const size_t padded = (n + 15) / 16 * 16;
    for (size_t i = 0; i < LINES; ++i) {
        Delay& line = lines[i];
        copied[i] = line.position + n > line.length || line.position + padded > line.buffer.size();
        if (copied[i]) {
            line.peek(copies[i], n);
            std::fill(copies[i] + n, copies[i] + padded, 0.0f);
            rows[i] = copies[i];
        } else {
            rows[i] = line.buffer.data() + line.position;
        }
    }
    InputChain idle;
    kernels(level).lines(bands, feedback.data(), output_scale, g, rows, even, odd, n,
                         along.n > 0 ? along : Alongside{&idle, nullptr, nullptr, 0});
    for (size_t i = 0; i < LINES; ++i) {
        Delay& line = lines[i];
        if (copied[i]) {
            line.push(copies[i], n);
        } else {
            line.mark_written();
            line.position = line.position + n == line.length ? 0 : line.position + n;
        }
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

void process_chains(OutputChain* const* chains, size_t count, const float* const* w, float* const* y, size_t n,
                    VectorLevel level) {
    if (n == 0) return;
    const Kernels& k = kernels(level);
    (count == 2 ? k.two_chains : k.one_chain)(chains, w, y, n);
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
    bool poisoned = false;  // whether an output was not finite
    // The network and the early loop each run in chunks as long as their own shortest delay
    // allows: the network's lines are far longer than the early loop's shortest allpass, and
    // its kernels work in blocks of 16 samples, so its chunks stay whole blocks where the
    // rate allows. The input chain, copied to a local for the run, steps each network chunk's
    // samples while the network runs the chunk before (the first chunk's on its own); every
    // network chunk but the last is `limit` long, segments being whole network chunks.
    const size_t limit = std::min(CHUNK, network_.shortest());
    const size_t early_limit = std::min(CHUNK, early_.shortest());
    InputChain input = input_;
    const size_t segment = SEGMENT / limit * limit;
    // g[t]: the segment's filtered input, then the next segment's first chunk.
    float g[SEGMENT + CHUNK];
    for (size_t t = 0, n = std::min(limit, size); t < n; ++t) g[t] = input.step(samples[t]);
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
        float taps[2][SEGMENT];
        for (size_t start = 0; start < length; start += limit) {
            const size_t n = std::min(limit, length - start);
            const size_t next = at + start + n;
            const Alongside along{&input, samples + next, g + start + n, std::min(limit, size - next)};
            network_.process(g + start, taps[0] + start, taps[1] + start, n, along, vectors_);
        }
        float e[SEGMENT];
        for (size_t start = 0; start < length; start += early_limit)
            early_.process(g + start, e + start, std::min(early_limit, length - start));
        // The next segment's first chunk to the front.
        std::copy_n(g + length, std::min(limit, size - at - length), g);
        float w[2][SEGMENT];
        for (size_t c = 0; c < count; ++c)
            for (size_t t = 0; t < length; ++t) w[c][t] = 0.5f * (e[t] + TAP_LEVEL * taps[heard[c]][t]);
        float* z[2] = {w[0], w[1]};
        const float* in[2] = {w[0], w[1]};
        process_chains(chains, count, in, z, length, vectors_);
        // Sample t's output: the dry sample and the wet sum from the side's own taps.
        for (size_t c = 0; c < count; ++c) poisoned |= blend(outputs[c] + at, z[c], length, m, norm);
    }
    input_ = input;
    if (poisoned) {
        reset();
        if (other) other->reset();
    }
}

}  // namespace dsp::reverb

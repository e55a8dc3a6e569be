#include "dsp/reverb.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/sizing.hpp"

namespace dsp::reverb {

namespace {

constexpr std::array<size_t, 3> ALLPASS_AT_48K{479, 157, 53};
constexpr size_t EARLY_LOOP_AT_48K = 479;
constexpr float LN_0001 = -6.9077554f;
constexpr float TAP_LEVEL = 0.25118864f;  // -12 dB
constexpr float PI = 3.14159274f;

float reserve_for(float rate) { return std::max(rate, MAX_SAMPLE_RATE); }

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

// Buffers keep their full size for the highest rate (not just reserved capacity), so copies
// keep that room too; `length` is the part in use.
void sized(std::vector<float>& buffer, size_t& length, size_t& position, size_t n) {
    length = n;
    if (n > buffer.size()) buffer.resize(n);
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

}  // namespace

size_t scaled_length(size_t samples_at_48k, float rate) {
    return std::max<size_t>(1, round_to_count(float(samples_at_48k) * rate / 48000.0f));
}

Allpass::Allpass(size_t samples_at_48k, float rate, float reserve_rate)
    : buffer(std::max(scaled_length(samples_at_48k, rate), scaled_length(samples_at_48k, reserve_rate))) {
    prepare(samples_at_48k, rate);
}
void Allpass::prepare(size_t samples_at_48k, float rate) {
    sized(buffer, length, position, scaled_length(samples_at_48k, rate));
}
void Allpass::clear() {
    std::fill_n(buffer.begin(), length, 0.0f);
    position = 0;
}

Delay::Delay(size_t samples_at_48k, float rate, float reserve_rate)
    : buffer(std::max(scaled_length(samples_at_48k, rate), scaled_length(samples_at_48k, reserve_rate))) {
    prepare(samples_at_48k, rate);
}
void Delay::prepare(size_t samples_at_48k, float rate) {
    sized(buffer, length, position, scaled_length(samples_at_48k, rate));
}
void Delay::clear() {
    std::fill_n(buffer.begin(), length, 0.0f);
    position = 0;
}

Early::Early(float rate, float reserve_rate)
    : chain_a{Allpass(ALLPASS_AT_48K[0], rate, reserve_rate), Allpass(ALLPASS_AT_48K[1], rate, reserve_rate),
              Allpass(ALLPASS_AT_48K[2], rate, reserve_rate)},
      chain_b{Allpass(ALLPASS_AT_48K[0], rate, reserve_rate), Allpass(ALLPASS_AT_48K[1], rate, reserve_rate),
              Allpass(ALLPASS_AT_48K[2], rate, reserve_rate)},
      loop(EARLY_LOOP_AT_48K, rate, reserve_rate) {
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

void Early::clear() {
    for (Allpass& a : chain_a) a.clear();
    for (Allpass& b : chain_b) b.clear();
    loop.clear();
    lowpass.clear();
    feedback = 0.0f;
}

Network::Network(float rate, float reserve_rate) {
    lines.reserve(LINES);
    for (size_t i = 0; i < LINES; ++i) lines.emplace_back(LENGTHS_AT_48K[i], rate, reserve_rate);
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

void Network::clear() {
    for (Delay& d : lines) d.clear();
    for (Bands& b : bands) {
        b.s0.clear();
        b.s1.clear();
        b.s2.clear();
        b.s3.clear();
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

Reverb::Reverb(int side, float sample_rate)
    : early_(sample_rate, reserve_for(sample_rate)),
      network_(sample_rate, reserve_for(sample_rate)),
      side_(side != 0 ? 1 : 0),
      sample_rate_(sample_rate) {
    prepare(sample_rate);
}

void Reverb::design_filters() {
    const float r = sample_rate_;
    in_cut_500 = {}, in_boost_2000 = {}, in_lowpass_4000 = {};
    in_cut_500.set_peak(-6.0f, 500.0f, 500.0f, r);
    in_boost_2000.set_peak(6.0f, 2000.0f, 2000.0f, r);
    in_lowpass_4000.set_lowpass(4000.0f, r);
    out_boost_500 = {}, out_cut_2000 = {}, out_highpass_40 = {}, out_cut_250 = {}, out_boost_1000 = {};
    out_boost_500.set_peak(6.0f, 500.0f, 500.0f, r);
    out_cut_2000.set_peak(-6.0f, 2000.0f, 2000.0f, r);
    out_highpass_40.set_highpass(40.0f, r);
    out_cut_250.set_peak(-3.0f, 250.0f, 250.0f, r);
    out_boost_1000.set_peak(3.0f, 1000.0f, 1000.0f, r);
    cross_high_1 = {}, cross_low_1 = {}, cross_high_2 = {}, cross_low_2 = {};
    cross_high_1.set_highpass(2000.0f, r);
    set_crossover_section(cross_high_2, true, 2000.0f, r);
    cross_low_1.set_lowpass(2000.0f, r);
    set_crossover_section(cross_low_2, false, 2000.0f, r);
    final_lowpass_4500 = {};
    final_lowpass_4500.set_lowpass(4500.0f, r);
}

void Reverb::prepare(float sample_rate) {
    sample_rate_ = sample_rate;
    design_filters();
    early_.prepare(sample_rate);
    network_.prepare(sample_rate);
    configure(mix_, time_);
    reset();
}

void Reverb::configure(float mix, float time) {
    mix_ = mix;
    time_ = time;
    const float m = std::clamp(mix / 10.0f, 0.0f, 1.0f);
    // Switched off: the tail never resumes when the mix comes back.
    if (!(m > 0.0f) && amount_ > 0.0f) reset();
    amount_ = m;
    norm_ = std::sqrt((1.0f - m) * (1.0f - m) + m * m);
    network_.set_decay(time, sample_rate_);
}

void Reverb::reset() {
    early_.clear();
    network_.clear();
    for (filters::Biquad* q : {&in_cut_500, &in_boost_2000, &out_boost_500, &out_cut_2000, &out_cut_250,
                               &out_boost_1000, &cross_high_2, &cross_low_2})
        q->clear();
    for (filters::FirstOrder* s :
         {&in_lowpass_4000, &out_highpass_40, &cross_high_1, &cross_low_1, &final_lowpass_4500})
        s->clear();
}

void Reverb::process_block(std::span<float> samples) {
    const float m = amount_;
    if (!(m > 0.0f) || samples.empty()) return;
    const size_t heard = side_ == 0 ? 1 : 0;
    float poison = 0.0f;  // stays 0 while every output is finite
    for (float& x : samples) {
        const float g = in_lowpass_4000.step(in_boost_2000.step(in_cut_500.step(x)));
        const float e = early_.step(g);
        const std::array<float, 2> taps = network_.step(g);
        const float w = 0.5f * (e + TAP_LEVEL * taps[heard]);

        float u = out_boost_500.step(w);
        u = out_cut_2000.step(u);
        u = out_highpass_40.step(u);
        u = out_cut_250.step(u);
        u = out_boost_1000.step(u);
        const float high = cross_high_2.step(cross_high_1.step(u));
        const float low = cross_low_2.step(cross_low_1.step(u));
        const float z = final_lowpass_4500.step(high_level * high + low);

        const float y = (x * (1.0f - m) + z * m) / norm_;
        poison += y - y;
        x = y;
    }
    if (!(poison == 0.0f)) reset();
}

}  // namespace dsp::reverb

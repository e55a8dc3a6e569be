/*
 * Synthesises the metronome's clicks and mixes them into the audio block. render() reads the
 * settings once per call, places ticks on a sample grid, starts a voice at each tick and adds the
 * sum of the voices to every channel. A voice sends a short noise burst through three decaying
 * resonators, a high-pass and a shelf. The grid and the voices persist between calls, so clicks
 * run on across block borders. reset() derives lengths, decays and filters from the sample rate,
 * so a new rate needs another reset(), which also silences the voices.
 */
#include "metronome/clicker.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace metronome {

namespace {

constexpr std::array<double, 3> PARTIAL_RATIOS = {1.0, 2.76, 5.4};
// Time constants: after this long a partial has fallen to 1/e of its level.
constexpr std::array<double, 3> PARTIAL_DECAYS = {0.035, 0.012, 0.005};  // seconds
constexpr std::array<double, 3> PARTIAL_LEVELS = {1.0, 0.3, 0.1};
constexpr uint32_t NOISE_SEED = 0x9E3779B9u;
constexpr float VOICE_GAIN = 0.26f;

// The accent differs from a beat in pitch only; a subdivision has the beat's pitch at half the
// gain.
constexpr Tick ACCENT{1.0f, 1667.0}, BEAT{1.0f, 1250.0}, SUBDIVISION{0.5f, 1250.0};

// Float to u32 the way a saturating cast does: NaN and negatives 0, too large the maximum.
uint32_t saturate_u32(double x) {
    // Written as a negation so that NaN, which fails every comparison, ends here too.
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return UINT32_MAX;
    return uint32_t(x);
}

uint64_t round_u64(double x) { return x > 0.0 ? uint64_t(std::round(x)) : 0; }

// Dividing by a0 makes it 1, so it need not be stored. The arithmetic stays in double and only the
// results are narrowed.
Section normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
}

// Butterworth high-pass (Q = 0.7071).
Section highpass(double f, double rate) {
    // The tangent corrects the bilinear transform's frequency warping, so the corner lands on f.
    // This needs f below half the rate, which the 0.45 caps in reset() ensure.
    const double k = 1.0 / std::tan(std::numbers::pi * f / rate), k2 = k * k;
    return normalised(k2, -2.0 * k2, k2, k2 + 1.4142135 * k + 1.0, 2.0 * (1.0 - k2), k2 - 1.4142135 * k + 1.0);
}

// High shelf of -6 dB (Q = 0.7071).
Section shelf(double f, double rate) {
    const double k = 1.0 / std::tan(std::numbers::pi * f / rate), k2 = k * k;
    return normalised(0.501187205 * k2 + 0.842393458 * k + 0.707945764, 2.0 * (0.707945764 - 0.501187205 * k2),
                      0.501187205 * k2 - 0.842393458 * k + 0.707945764, k2 + 1.18991244 * k + 0.707945764,
                      2.0 * (0.707945764 - k2), k2 - 1.18991244 * k + 0.707945764);
}

}  // namespace

void Clicker::reset(double rate) {
    rate_ = rate;
    voices_ = {};
    counter_ = origin_ = tick_count_ = 0;
    period_ = 0.0;
    last_tick_ = next_tick_ = last_beat_ = 0;
    generation_seen_ = tick_index_ = 0;
    running_seen_ = false;

    // At 48000 Hz a voice lasts 3840 samples, its release 240 and its noise 28 (28.8 cut down).
    // The noise keeps at least one sample, as without it nothing would excite the resonators.
    length_ = saturate_u32(0.08 * rate);
    release_ = saturate_u32(0.005 * rate);
    noise_length_ = saturate_u32(std::max(1.0, 0.0006 * rate));
    for (size_t p = 0; p < 3; ++p) decay_[p] = std::exp(-1.0 / (PARTIAL_DECAYS[p] * rate));
    highpass_ = highpass(std::min(400.0, 0.45 * rate), rate);
    shelf_ = shelf(std::min(7000.0, 0.45 * rate), rate);
}

bool Clicker::any_active() const {
    return std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active != 0; });
}

void Clicker::start_voice(const Tick& tick, float level) {
    // The first silent voice, else the oldest (the later one on a tie).
    Voice* voice = nullptr;
    for (auto& v : voices_)
        if (!v.active) {
            voice = &v;
            break;
        }
    if (!voice) {
        voice = &voices_[0];
        for (auto& v : voices_)
            if (v.age >= voice->age) voice = &v;
    }
    // A voice taken while still sounding is overwritten completely, so its old click ends at this
    // sample.
    Voice& v = *voice;
    v.active = 1;
    v.gain = level * tick.factor * VOICE_GAIN;
    v.age = 0;
    v.length = length_;
    v.release = release_;
    v.noise_length = noise_length_;
    // The same seed for each voice gives every click the same noise.
    v.noise = NOISE_SEED;
    for (size_t p = 0; p < 3; ++p) {
        const double g = decay_[p];
        const double omega = 2.0 * std::numbers::pi * tick.frequency * PARTIAL_RATIOS[p] / rate_;
        // Two-pole resonator with pole radius g. Scaling the input by sin(omega) cancels the
        // 1/sin(omega) in its impulse response, so the partial rings at its listed level whatever
        // its frequency.
        v.resonators[p] = {float(2.0 * g * std::cos(omega)), float(-g * g), float(std::sin(omega) * PARTIAL_LEVELS[p]),
                           0.0f, 0.0f};
    }
    // The members copied here are never stepped themselves, so each voice starts with the filter
    // state that reset() left.
    v.highpass = highpass_;
    v.shelf = shelf_;
}

float Clicker::voice_sample(Voice& v) {
    if (v.age >= v.length) {
        v.active = 0;
        return 0.0f;
    }
    float excitation = 0.0f;
    if (v.age < v.noise_length) {
        // A xorshift step, which never reaches zero from a nonzero seed. The result is scaled to
        // -1..1 and shaped by a squared sine, so the burst fades in and out.
        uint32_t x = v.noise;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v.noise = x;
        const float u = float(x) * 0x1p-32f * 2.0f - 1.0f;
        const float s = std::sin((float(v.age) + 0.5f) * std::numbers::pi_v<float> / float(v.noise_length));
        excitation = u * s * s;
    }
    float sum = 0.0f;
    for (auto& r : v.resonators) {
        const float y = r.b * excitation + r.a1 * r.y1 + r.a2 * r.y2;
        r.y2 = r.y1;
        r.y1 = y;
        sum += y;
    }
    const float filtered = v.shelf.step(v.highpass.step(sum));
    // Raised-cosine fade over the last release samples: with a release of 240, the envelope is 1
    // at 240 remaining, 0.5 at 120 and almost 0 at 1.
    const uint32_t remaining = v.length - v.age;
    const float envelope =
        remaining < v.release
            ? 0.5f - 0.5f * std::cos(float(remaining) * std::numbers::pi_v<float> / float(v.release))
            : 1.0f;
    v.age += 1;
    return v.gain * envelope * filtered;
}

void Clicker::render(Metronome& m, std::span<float* const> channels, size_t offset, size_t frames) {
    if (frames == 0 || channels.empty()) return;

    const bool running = m.running.load(std::memory_order_acquire);
    const uint32_t generation = m.start_generation.load(std::memory_order_acquire);
    if (running) {
        // The generation reveals a stop and start that both fell between two calls, when running
        // looks unchanged.
        if (!running_seen_ || generation != generation_seen_) {
            counter_ = origin_ = tick_count_ = 0;
            period_ = 0.0;
            last_tick_ = next_tick_ = last_beat_ = 0;
            tick_index_ = 0;
        }
    } else if (!any_active()) {
        // Idle only once the last voice has ended; until then a stopped metronome goes on below,
        // without new ticks, so that the click can ring out.
        running_seen_ = false;
        generation_seen_ = generation;
        m.beat_indicator.store(0, std::memory_order_release);
        return;
    }
    running_seen_ = running;
    generation_seen_ = generation;

    // The editor writes these fields directly; out-of-range values (a zero tempo or bar
    // would divide by zero) are held to the metronome's ranges here.
    const uint32_t tempo = std::clamp(m.tempo.load(std::memory_order_relaxed), TEMPO_MIN, TEMPO_MAX);
    const uint32_t beats = std::clamp(m.beats.load(std::memory_order_relaxed), BEATS_MIN, BEATS_MAX);
    const uint32_t ticks_per_beat = std::min(m.subdivision.load(std::memory_order_relaxed), 3u) + 1;
    const int32_t volume = std::clamp(m.volume_db.load(std::memory_order_relaxed), VOLUME_MIN, VOLUME_MAX);
    const uint32_t ticks_per_bar = beats * ticks_per_beat;
    const float level = float(std::pow(10.0, double(volume) / 20.0));
    const double period = rate_ * 60.0 / double(tempo * ticks_per_beat);
    // A bar that became shorter may leave the index beyond its end: index 13 of 16 becomes 1 in a
    // bar of 4.
    tick_index_ %= ticks_per_bar;

    if (period != period_) {
        // Keep the last tick and continue one new period after it; a fresh start ticks at once.
        period_ = period;
        // Going from 120 to 60 beats per minute at 48000 Hz, with the last tick at 24000, puts the
        // next one at 24000 + 48000 = 72000. If the new time has already passed, the tick sounds
        // at the next sample.
        origin_ = last_tick_;
        tick_count_ = (counter_ != 0 || tick_index_ != 0) ? 1 : 0;
        next_tick_ = origin_ + round_u64(double(tick_count_) * period_);
    }

    for (size_t j = 0; j < frames; ++j) {
        if (running && counter_ >= next_tick_) {
            const bool beat = tick_index_ % ticks_per_beat == 0;
            start_voice(tick_index_ == 0 ? ACCENT : beat ? BEAT : SUBDIVISION, level);
            if (beat) last_beat_ = counter_;
            last_tick_ = counter_;
            tick_count_ += 1;
            // Multiplying from the origin instead of adding rounded periods keeps the rounding
            // error from building up over a long run.
            next_tick_ = origin_ + round_u64(double(tick_count_) * period_);
            tick_index_ = (tick_index_ + 1) % ticks_per_bar;
        }
        float sum = 0.0f;
        for (auto& v : voices_)
            if (v.active) sum += voice_sample(v);
        if (sum != 0.0f)
            for (float* channel : channels) channel[offset + j] += sum;
        counter_ += 1;
    }

    uint32_t indicator = 0;
    if (running) {
        // Lit for a tenth of a second or half a beat, whichever is shorter, but for at least one
        // sample.
        const double lit_window = std::max(1.0, std::min(0.1 * rate_, 0.5 * period_ * double(ticks_per_beat)));
        const bool lit = double(counter_ - last_beat_) < lit_window;
        // The index already points at the next tick, so this steps back one; adding the bar first
        // avoids wrapping below zero. With 4 beats of 2 ticks and index 0, (8 - 1) / 2 + 1 gives
        // beat 4.
        const uint32_t beat = ((ticks_per_bar + tick_index_ - 1) % ticks_per_bar) / ticks_per_beat + 1;
        indicator = beat + (lit ? 65536u : 0u);
    }
    m.beat_indicator.store(indicator, std::memory_order_release);
}

}  // namespace metronome

#include "dsp/gate.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/sizing.hpp"

namespace dsp::gate {

namespace {

constexpr float WINDOW_SECONDS = 0.03f;
constexpr float NINE_DB_DOWN = 0.3548134f;   // 10^(-9/20)
constexpr float SIXTY_DB_DOWN = 0.001f;
constexpr float THRESHOLD_BASE = 1000.00006f;  // -80 dB .. -20 dB over the knob
constexpr float ATTACK_SECONDS = 0.0005f;

size_t window_length(float sample_rate) {
    return std::max<size_t>(1, round_to_count(WINDOW_SECONDS * sample_rate));
}

}  // namespace

// The ring is kept at its reserved size (not just reserved capacity) so that copies of a
// window keep room for the highest rate too.
WindowPeak::WindowPeak(size_t length, size_t reserve) : entries_(std::max<size_t>({1, length, reserve})) {
    resize(length);
}

void WindowPeak::resize(size_t length) {
    length_ = std::max<size_t>(1, length);
    if (length_ > entries_.size()) entries_.resize(length_);
    head_ = count_ = 0;
    clock_ = 0;
}

float WindowPeak::push(float value) {
    clock_ += 1;
    const uint64_t t = clock_;
    while (count_ > 0 && entries_[head_].sample + length_ <= t) {
        head_ = head_ + 1 == length_ ? 0 : head_ + 1;
        count_ -= 1;
    }
    // An equal value replaces the older one, keeping the values strictly decreasing.
    while (count_ > 0 && value >= entries_[(head_ + count_ - 1) % length_].value) count_ -= 1;
    entries_[(head_ + count_) % length_] = Entry{t, value};
    count_ += 1;
    return entries_[head_].value;
}

Gate::Gate(float sample_rate, size_t max_block)
    : window_(window_length(sample_rate), window_length(std::max(sample_rate, MAX_SAMPLE_RATE))),
      gains_(std::max<size_t>(1, max_block), 1.0f),
      sample_rate_(sample_rate) {
    set_coefficients(Settings{});
    window_.push(0.0f);
    open_ = true;
    lowest_peak_ = 0.0f;
    target_ = current_ = 1.0f;
}

void Gate::prepare(float sample_rate, size_t max_block) {
    sample_rate_ = sample_rate;
    window_.resize(window_length(sample_rate));
    gains_.assign(std::max<size_t>(1, max_block), 1.0f);
    configure(settings_);
    reset();
}

void Gate::set_coefficients(const Settings& settings) {
    settings_ = settings;
    const float level = settings.level, time = settings.time;
    threshold_ = level <= 0.0f ? 0.0f : 1e-4f * std::pow(THRESHOLD_BASE, std::min(level, 10.0f) / 10.0f);
    close_threshold_ = NINE_DB_DOWN * threshold_;

    // Release time 10 ms .. 1 s for a 60 dB fall while closed; an open gate never fades
    // faster than 40 dB per second.
    const float t = 0.01f * std::pow(100.0f, std::min(std::max(time, 0.0f), 10.0f) / 10.0f);
    const float g = std::pow(SIXTY_DB_DOWN, 1.0f / (t * sample_rate_));
    const float h = std::pow(10.0f, -2.0f / sample_rate_);
    release_[0] = g;
    release_[1] = h > g ? h : g;
    attack_step_ = 1.0f / (sample_rate_ * ATTACK_SECONDS);
}

void Gate::configure(const Settings& settings) {
    const float old = threshold_;
    set_coefficients(settings);
    if (old >= OFF_BELOW) {
        // A threshold change keeps the window; an open gate returns to unity, a closed one
        // waits for the next sample at the threshold.
        if (threshold_ != old && open_) {
            lowest_peak_ = threshold_;
            target_ = 1.0f;
        }
    } else {
        reset();
    }
}

void Gate::reset() {
    window_.empty();
    window_.push(threshold_);
    open_ = true;
    lowest_peak_ = threshold_;
    target_ = current_ = 1.0f;
    std::fill(gains_.begin(), gains_.end(), 1.0f);
}

void Gate::process(std::span<const float> input) {
    if (!(threshold_ >= OFF_BELOW)) return;
    const size_t n = std::min(input.size(), gains_.size());
    for (size_t i = 0; i < n; ++i) {
        const float e = std::fabs(input[i]);
        const float p = window_.push(e);

        bool k;
        if (e >= threshold_) {
            open_ = true;
            lowest_peak_ = threshold_;
            target_ = 1.0f;
            k = true;
        } else if (!open_) {
            k = false;
        } else if (p <= close_threshold_) {
            open_ = false;
            target_ = 0.0f;
            k = false;
        } else {
            k = true;
            if (p < lowest_peak_) {
                // Depth of the window peak inside the 9 dB band (0..1) sets a gain of -18 d^2 dB.
                lowest_peak_ = p;
                const float d = 20.0f * std::log10(threshold_ / p) / 9.0f;
                target_ = std::pow(10.0f, -18.0f * d * d / 20.0f);
            }
        }

        float gain;
        if (current_ > target_) {
            const float c = current_ * release_[k ? 1 : 0];
            gain = c < target_ ? target_ : c;
        } else {
            const float c = current_ + attack_step_;
            gain = target_ < c ? target_ : c;
        }
        if (!k && gain <= SIXTY_DB_DOWN) gain = 0.0f;
        current_ = gain;
        gains_[i] = gain;
    }
}

}  // namespace dsp::gate

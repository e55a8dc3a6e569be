/*
 * Imitates a speaker, its cabinet and a microphone with a chain of recursive filters designed from
 * small tables. Knob values become a settings record, configure() designs the fixed half of the
 * chain from it, and the other half is redesigned while audio runs, from the envelope of the
 * input. The rate must be set before any design, because designs use the base rate and are copied
 * to as many filter sets as there are phases. Coefficients are computed in the first set only,
 * while every set keeps its own filter states.
 */
#include "dsp/cabinet.hpp"

#include <algorithm>
#include <cmath>

namespace dsp::cabinet {

namespace {

constexpr float PI = 3.14159274f;
constexpr float OPEN_BACK_FACTOR = 0.71428573f;  // 5/7
constexpr float FIXED_HIGH_PASS = 50.0f;

struct Peak {
    float gain_db, centre, bandwidth;
};

// One row of the speaker voicing: output gain, the band edges and five peaks.
struct SpeakerRow {
    float gain_db, high_pass, low_pass;
    // The first peak belongs to the fixed half and moves with low_scale, as high_pass does. The
    // other four and low_pass move with the level factor.
    Peak peaks[5];
};

// In every row the first peak has a positive gain and the second and fifth negative ones. The
// designs rely on this: they pass a fixed boost or cut flag for those three, and peak() drops the
// sign.
constexpr SpeakerRow SPEAKERS[4] = {
    {5.418f, 235.2f, 2703.0f,
     {{7.074f, 135.3f, 145.1f}, {-15.61f, 1523.0f, 873.0f}, {20.51f, 1930.0f, 1817.0f},
      {19.44f, 4278.0f, 3574.0f}, {-23.73f, 7120.0f, 6810.0f}}},
    {-1.261f, 116.0f, 3708.0f,
     {{6.559f, 165.4f, 236.4f}, {-13.05f, 1374.0f, 934.7f}, {17.81f, 1710.0f, 3848.0f},
      {21.4f, 4365.0f, 4366.0f}, {-22.36f, 6222.0f, 7166.0f}}},
    {6.585f, 310.0f, 5291.0f,
     {{6.154f, 140.1f, 148.0f}, {-11.41f, 1384.0f, 1982.0f}, {19.86f, 1942.0f, 2705.0f},
      {12.84f, 4210.0f, 3800.0f}, {-30.55f, 7077.0f, 2628.0f}}},
    {6.444f, 368.3f, 2810.0f,
     {{8.083f, 132.3f, 184.6f}, {-20.59f, 1433.0f, 520.8f}, {19.7f, 1652.0f, 1433.0f},
      {7.891f, 3753.0f, 2763.0f}, {-20.17f, 13140.0f, 4747.0f}}},
};

struct MicrophoneRow {
    uint32_t order;
    float corner;
};

// An order above 1 selects the Butterworth section, which only the second row does; the others use
// the first-order one.
constexpr MicrophoneRow MICROPHONES[4] = {{1, 114.4f}, {2, 48.4f}, {1, 22.47f}, {1, 80.74f}};

// Host rates that run the chain at half, a quarter or an eighth of the rate.
struct RateRule {
    float host, base;
    uint32_t phases;
};

constexpr RateRule RATE_RULES[] = {
    {96000.0f, 48000.0f, 2}, {192000.0f, 48000.0f, 4}, {384000.0f, 48000.0f, 8},
    {88200.0f, 44100.0f, 2}, {176400.0f, 44100.0f, 4}, {352800.0f, 44100.0f, 8},
};

// Designs at the base rate fs; every frequency is clamped to [0.001, 0.45 fs].
struct Designer {
    float fs;

    float clamp(float f) const { return std::clamp(f, 0.001f, 0.45f * fs); }
    // Bilinear prewarping factor. The clamp matters here: at 0.45 fs the result is still about
    // 0.158, while at half the rate the tangent has its pole and beyond it the sign would flip.
    float k(float f) const { return 1.0f / std::tan(PI * clamp(f) / fs); }

    void low_pass(filters::FirstOrder& s, float f) const {
        const float kk = k(f);
        s.b0 = s.b1 = 1.0f / (kk + 1.0f);
        s.a1 = (1.0f - kk) / (kk + 1.0f);
    }
    void high_pass(filters::FirstOrder& s, float f) const {
        const float kk = k(f);
        s.b0 = kk / (kk + 1.0f);
        s.b1 = -kk / (kk + 1.0f);
        s.a1 = (1.0f - kk) / (kk + 1.0f);
    }
    void butterworth_high_pass(filters::Biquad& s, float f) const {
        const float kk = k(f);
        const float k2 = kk * kk;
        const float a0 = 1.0f + 1.4142135f * kk + k2;
        s.b0 = k2 / a0;
        s.b1 = -2.0f * k2 / a0;
        s.b2 = k2 / a0;
        s.a1 = 2.0f * (1.0f - k2) / a0;
        s.a2 = (1.0f - 1.4142135f * kk + k2) / a0;
    }
    // Peak of |gain_db| at centre f, bandwidth w Hz; boost or cut form as asked.
    void peak(filters::Biquad& s, float gain_db, float f, float w, bool boost) const {
        const float c = clamp(f);
        const float a = std::pow(10.0f, std::fabs(gain_db) / 20.0f);
        // At the centre the response is n / m, so a boost gives a and a cut 1 / a: 20 dB makes a =
        // 10 and a gain of 10 or 0.1. The clamped centre keeps the sine above zero.
        const float d = PI * w / (fs * std::sin(2.0f * PI * c / fs));
        const float n = boost ? a * d : d;
        const float m = boost ? d : a * d;
        const float kk = k(c);
        const float k2 = kk * kk;
        const float a0 = 1.0f + m * kk + k2;
        s.b0 = (1.0f + n * kk + k2) / a0;
        s.b1 = 2.0f * (1.0f - k2) / a0;
        s.b2 = (1.0f - n * kk + k2) / a0;
        s.a1 = 2.0f * (1.0f - k2) / a0;
        s.a2 = (1.0f - m * kk + k2) / a0;
    }
    // Signed gain: boost above 0 dB, cut otherwise (0 dB is flat either way).
    void signed_peak(filters::Biquad& s, float gain_db, float f, float w) const {
        peak(s, gain_db, f, w, gain_db > 0.0f);
    }
};

// Copies coefficients but not state, since each interleaved set filters its own samples and must
// keep its own history.
void copy_coefficients(filters::Biquad& to, const filters::Biquad& from) {
    to.b0 = from.b0, to.b1 = from.b1, to.b2 = from.b2, to.a1 = from.a1, to.a2 = from.a2;
}
void copy_coefficients(filters::FirstOrder& to, const filters::FirstOrder& from) {
    to.b0 = from.b0, to.b1 = from.b1, to.a1 = from.a1;
}

template <typename Section>
void zero(Section& s) {
    s = Section{};
    s.b0 = 0.0f;
}

}  // namespace

ShapeSettings ShapeSettings::from_knobs(const dsp::mapping::CabinetKnobs& knobs) {
    ShapeSettings s;
    // The limit is applied in 64 bits before narrowing; the other way round, a value of 2^32 would
    // wrap to row 0 instead of stopping at row 3.
    s.speaker_row = static_cast<uint32_t>(std::min<uint64_t>(knobs.speaker, 3));
    s.microphone_row = static_cast<uint32_t>(std::min<uint64_t>(knobs.microphone, 3));
    // Highs 0, 5 and 10 give about 0.707, 1 and 1.414: half an octave either way.
    s.high_scale = std::exp(((knobs.highs * 0.2f - 1.0f) * 0.5f + 1.0f) * 0.5f * 1.3862944f - 0.6931472f);
    // Runs the opposite way over a full octave: Suspension 0, 5 and 10 give 2, 1 and 0.5.
    s.low_scale = std::exp((1.0f - (knobs.suspension * 0.2f - 1.0f)) * 0.5f * 1.3862944f - 0.6931472f);
    // Resonance 0, 5 and 10 give -4, 0 and +4 dB.
    s.resonance_offset = ((knobs.resonance * 0.2f - 1.0f) * 0.8f + 1.0f) * 5.0f - 5.0f;
    s.reference = SHAPE_REFERENCE;
    s.open_back = !knobs.closed_back;
    return s;
}

CabinetShape::CabinetShape(float host_rate) {
    for (auto& set : sets_) {
        zero(set.p), zero(set.a), zero(set.b), zero(set.c), zero(set.d);
        zero(set.q), zero(set.e), zero(set.s), zero(set.h1), zero(set.h2);
    }
    set_rate(host_rate);
    // Resonance 5.5, Highs 5.5, Suspension 5, closed back: the parameters' defaults.
    configure({0, 0, 1.0352648f, 1.0f, 0.4000001f, SHAPE_REFERENCE, false});
}

void CabinetShape::set_rate(float host_rate) {
    host_rate_ = host_rate;
    base_rate_ = host_rate;
    phases_ = 1;
    for (const auto& rule : RATE_RULES) {
        if (std::fabs(host_rate - rule.host) < 0.5f) {
            base_rate_ = rule.base;
            phases_ = rule.phases;
            break;
        }
    }
}

void CabinetShape::configure(const ShapeSettings& settings) {
    settings_ = settings;
    // Uses the host rate, not the base rate, because the follower takes every input sample
    // whatever the phase count. At 48 kHz this is exp(-1/480), about 0.9979.
    envelope_coefficient_ = std::exp(-1.0f / (host_rate_ * 0.01f));
    envelope_reference_ = settings.reference * 0.5f;
    high_scale_ = settings.high_scale;

    const SpeakerRow& row = SPEAKERS[std::min<uint32_t>(settings.speaker_row, 3)];
    const MicrophoneRow& mic = MICROPHONES[std::min<uint32_t>(settings.microphone_row, 3)];
    // Scales centres and bandwidths alike, so the first peak keeps its relative width. With
    // low_scale 1, an open back moves the first row's 235.2 Hz high-pass to 168 Hz.
    const float low = settings.low_scale * (settings.open_back ? OPEN_BACK_FACTOR : 1.0f);
    const Designer design{base_rate_};

    FilterSet& first = sets_[0];
    design.high_pass(first.q, row.high_pass * low);
    design.peak(first.e, row.peaks[0].gain_db, row.peaks[0].centre * low, row.peaks[0].bandwidth * low, true);
    design.high_pass(first.s, std::min(FIXED_HIGH_PASS, 0.45f * base_rate_));
    output_gain_ = std::pow(10.0f, row.gain_db / 20.0f);
    final_order_ = static_cast<uint8_t>(mic.order);
    // Both microphone sections are designed whatever the order; final_order_ decides which one
    // runs.
    design.high_pass(first.h1, mic.corner);
    design.butterworth_high_pass(first.h2, mic.corner);
    for (uint32_t i = 1; i < phases_; ++i) {
        copy_coefficients(sets_[i].q, first.q);
        copy_coefficients(sets_[i].e, first.e);
        copy_coefficients(sets_[i].s, first.s);
        copy_coefficients(sets_[i].h1, first.h1);
        copy_coefficients(sets_[i].h2, first.h2);
    }
    // Zero lies far from any ordinary level factor, so the next update passes the change threshold
    // and redesigns the upper sections. The zero countdown makes that update happen on the very
    // next sample.
    level_factor_ = 0.0f;
    countdown_ = 0;
}

// Frequencies and bandwidths scale together by g, and filter states are left alone so the sound
// continues through a redesign. Recording g at the end gives update_level() its point of
// comparison.
void CabinetShape::refresh_high(float g) {
    const SpeakerRow& row = SPEAKERS[std::min<uint32_t>(settings_.speaker_row, 3)];
    const float offset = settings_.resonance_offset;
    const Designer design{base_rate_};
    const Peak* pk = row.peaks;

    FilterSet& first = sets_[0];
    design.low_pass(first.p, row.low_pass * g);
    design.peak(first.a, pk[1].gain_db, pk[1].centre * g, pk[1].bandwidth * g, false);
    design.signed_peak(first.b, pk[2].gain_db + offset, pk[2].centre * g, pk[2].bandwidth * g);
    design.signed_peak(first.c, pk[3].gain_db + offset, pk[3].centre * g, pk[3].bandwidth * g);
    design.peak(first.d, pk[4].gain_db, pk[4].centre * g, pk[4].bandwidth * g, false);
    for (uint32_t i = 1; i < phases_; ++i) {
        copy_coefficients(sets_[i].p, first.p);
        copy_coefficients(sets_[i].a, first.a);
        copy_coefficients(sets_[i].b, first.b);
        copy_coefficients(sets_[i].c, first.c);
        copy_coefficients(sets_[i].d, first.d);
    }
    level_factor_ = g;
}

void CabinetShape::update_level() {
    // Up to the reference the factor is just high_scale_; above it, it falls with the square root
    // of the level. An envelope four times the reference halves it.
    const float g = std::sqrt(1.0f / std::max(envelope_ / envelope_reference_, 1.0f)) * high_scale_;
    // Skips the costly tangents and powers when the factor has barely moved.
    if (std::fabs(g - level_factor_) > 0.0001f) refresh_high(g);
}

namespace {

// The level-dependent half over samples between two level updates, and the fixed half over
// a block: each half's sections are copied into locals, so their states need not go through
// memory every sample, and a loop over one half has half the chain's latency per sample, so
// the processor overlaps more samples.
float level_stretch(FilterSet& set, float envelope, float coefficient, const float* in, float* out, size_t n) {
    // The caller must keep n within the countdown, as no level update happens in here. The section
    // order has to match level_sections().
    filters::FirstOrder p = set.p;
    filters::Biquad a = set.a, b = set.b, c = set.c, d = set.d;
    float e = envelope;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        e = CabinetShape::follow_level(e, coefficient, x);
        out[i] = d.step(c.step(b.step(a.step(p.step(x)))));
    }
    set.p = p, set.a = a, set.b = b, set.c = c, set.d = d;
    return e;
}

template <bool SECOND_ORDER>
void fixed_block(FilterSet& set, float gain, float* io, size_t n) {
    filters::FirstOrder q = set.q, s = set.s, h1 = set.h1;
    filters::Biquad e = set.e, h2 = set.h2;
    for (size_t i = 0; i < n; ++i) {
        const float y = s.step(e.step(q.step(io[i]))) * gain;
        io[i] = SECOND_ORDER ? h2.step(y) : h1.step(y);
    }
    // Only the microphone section that ran is written back; the other keeps the state it had.
    set.q = q, set.s = s, set.e = e;
    if (SECOND_ORDER)
        set.h2 = h2;
    else
        set.h1 = h1;
}

}  // namespace

void CabinetShape::process(const float* in, float* out, size_t n) {
    // With several phases, neighbouring samples belong to different sets, so they cannot run as
    // one stretch.
    if (phases_ != 1) {
        for (size_t i = 0; i < n; ++i) out[i] = step(in[i]);
        return;
    }
    // At the base rate one filter set runs every sample: the level-dependent half over the
    // block, a stretch between level updates at a time, then the fixed half.
    FilterSet& f = sets_[0];
    for (size_t i = 0; i < n;) {
        // follow() may redesign the sections, so this sample goes through alone afterwards. It
        // leaves the countdown at 31.
        if (countdown_ == 0) {
            follow(in[i]);
            out[i] = level_sections(f, in[i]);
            ++i;
            continue;
        }
        // From a zero countdown, a block of 40 runs as 1, 31, 1 and 7 samples and leaves 24 for
        // the next block.
        const size_t m = std::min<size_t>(n - i, countdown_);
        envelope_ = level_stretch(f, envelope_, envelope_coefficient_, in + i, out + i, m);
        countdown_ -= static_cast<uint32_t>(m);
        i += m;
    }
    // The fixed half can wait for the whole block because nothing in it feeds back into the
    // envelope or the level-dependent sections.
    if (final_order_ > 1)
        fixed_block<true>(f, output_gain_, out, n);
    else
        fixed_block<false>(f, output_gain_, out, n);
}

// Settings stay, and the zeroed countdown and level factor make the first sample redesign the
// upper sections for the resting level.
void CabinetShape::reset() {
    envelope_ = 0.0f;
    phase_ = 0;
    countdown_ = 0;
    level_factor_ = 0.0f;
    for (auto& set : sets_) {
        set.p.reset(), set.a.reset(), set.b.reset(), set.c.reset(), set.d.reset();
        set.q.reset(), set.e.reset(), set.s.reset(), set.h1.reset(), set.h2.reset();
    }
}

void CabinetShape::prepare(float host_rate, size_t /*max_block*/) {
    // configure() reads the base rate and phase count set here. The final reset() also returns
    // phase_ to 0: left at 5 while the count drops from 8 to 2, it would miss the wrap test in
    // step().
    set_rate(host_rate);
    configure(settings_);
    reset();
}

}  // namespace dsp::cabinet

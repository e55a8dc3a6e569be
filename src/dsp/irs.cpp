#include "dsp/irs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/resample.hpp"
#include "dsp/wider_vectors.hpp"
#include "norve/core/fail.hpp"

namespace dsp::irs {

namespace {

// Host rates whose model response is built at half, a quarter or an eighth of the rate and
// raised from there, so the response matches the one at the base rate.
struct BaseRate {
    float host, base;
};
constexpr BaseRate BASE_RATES[] = {{96000.0f, 48000.0f},  {192000.0f, 48000.0f}, {384000.0f, 48000.0f},
                                   {88200.0f, 44100.0f},  {176400.0f, 44100.0f}, {352800.0f, 44100.0f}};

constexpr float MODEL_LEVEL = 0.2f;
constexpr float USER_ENERGY_REFERENCE = 48000.0f;
constexpr float USER_LEVEL = 0.125f;

// The speaker filter's convolution, 4 million products that take most of building a model
// response: taps[k] = the sum over j of mic[k - j] x filter[j], j ascending, filter zeros
// skipped, as the plain loop adding mic x filter[j] into taps[j..] for each j in turn forms
// it. Blocks of outputs are summed in registers over j instead of the whole output being read
// and written for every j. `padded` holds the microphone response after BANK_TAPS - 1 zeros,
// followed by zeros (PADDED_TAPS in all): a product with a padding zero adds a zero, and a
// zero leaves every sum as it was (a sum that starts at +0 never becomes -0), so each output
// is the same to the bit. The wider vector units are used where the processor has them.
constexpr size_t CONVOLVED_TAPS = 2 * BANK_TAPS - 1;
constexpr size_t OUTPUT_BLOCK = 64;
// The highest padded index read: k0 + BANK_TAPS - 1 - j + OUTPUT_BLOCK - 1 with j >= j_first.
constexpr size_t PADDED_TAPS = 2 * BANK_TAPS + OUTPUT_BLOCK;

QUORVA_WIDER_VECTORS void convolve_into(float* __restrict taps, const float* __restrict padded,
                                        const float* __restrict filter) {
    for (size_t k0 = 0; k0 < CONVOLVED_TAPS; k0 += OUTPUT_BLOCK) {
        float acc[OUTPUT_BLOCK] = {};
        // Only these j reach a microphone tap for some output of the block.
        const size_t j_first = k0 >= BANK_TAPS - 1 ? k0 - (BANK_TAPS - 1) : 0;
        const size_t j_last = std::min(BANK_TAPS - 1, k0 + OUTPUT_BLOCK - 1);
        for (size_t j = j_first; j <= j_last; ++j) {
            const float f = filter[j];
            if (f == 0.0f) continue;
            const float* __restrict m = padded + (k0 + BANK_TAPS - 1 - j);
            for (size_t q = 0; q < OUTPUT_BLOCK; ++q) acc[q] += m[q] * f;
        }
        std::copy_n(acc, std::min(OUTPUT_BLOCK, CONVOLVED_TAPS - k0), taps + k0);
    }
}

std::vector<float> resampled(const std::vector<float>& taps, float from, float to) {
    auto out = resample::resample(taps, from, to);
    const float factor = from / to;
    for (float& v : out) v *= factor;
    return out;
}

}  // namespace

std::vector<float> floats(std::span<const uint8_t> bytes) {
    std::vector<float> out(bytes.size() / 4);
    // On a little-endian machine it is a plain copy.
    if constexpr (std::endian::native == std::endian::little) {
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        const uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        std::memcpy(&out[i], &u, 4);
    }
    return out;
}

const Bank& bank() {
    static const Bank shared = [] {
        Bank b;
        if constexpr (std::endian::native == std::endian::little) {
            // The tables are little-endian floats already: read them where they lie instead of
            // copying 3 MB at start-up.
            b = {embedded_speaker_floats(), embedded_microphone_floats()};
        } else {
            static const std::vector<float> speakers = floats(embedded_speakers());
            static const std::vector<float> microphones = floats(embedded_microphones());
            b = {speakers, microphones};
        }
        if (b.speakers.size() != SPEAKER_FILTERS * BANK_TAPS || b.microphones.size() != MICROPHONE_RESPONSES * BANK_TAPS)
            norve_core::fail("embedded impulse-response bank has its designed size");
        return b;
    }();
    return shared;
}

std::vector<float> mixed_microphone(uint64_t microphone, uint64_t size, float position, float distance, float tilt) {
    const size_t m = static_cast<size_t>(std::min<uint64_t>(microphone, 3));
    const size_t z = static_cast<size_t>(std::min<uint64_t>(size, 2));
    // NaN fails both comparisons of clamp's max/min chain written this way and lands on 0.
    auto clamp = [](float v, float hi) { return v > 0.0f ? std::min(v, hi) : 0.0f; };
    const float p = clamp(position, 3.0f), d = clamp(distance, 3.0f), t = clamp(tilt, 1.0f);

    struct Axis {
        size_t lo, hi;
        float fraction;
    };
    auto axis = [](float v, size_t top) {
        const float lo = std::floor(v);
        return Axis{static_cast<size_t>(lo), std::min(static_cast<size_t>(std::ceil(v)), top), v - lo};
    };
    const Axis ap = axis(p, 3), ad = axis(d, 3), at = axis(t, 1);

    const Bank& b = bank();
    std::vector<float> out(BANK_TAPS, 0.0f);
    for (int corner = 0; corner < 8; ++corner) {
        const bool up_p = corner & 1, up_d = corner & 2, up_t = corner & 4;
        const float weight = (up_p ? ap.fraction : 1.0f - ap.fraction) * (up_d ? ad.fraction : 1.0f - ad.fraction) *
                             (up_t ? at.fraction : 1.0f - at.fraction);
        if (weight == 0.0f) continue;
        const size_t r = response_index(m, z, up_p ? ap.hi : ap.lo, up_d ? ad.hi : ad.lo, up_t ? at.hi : at.lo);
        const float* taps = b.microphones.data() + r * BANK_TAPS;
        for (size_t i = 0; i < BANK_TAPS; ++i) out[i] += taps[i] * weight;
    }
    return out;
}

std::vector<float> model_response(uint64_t speaker, uint64_t microphone, uint64_t size, float position, float distance,
                                  float tilt, float host_rate) {
    auto mic = mixed_microphone(microphone, size, position, distance, tilt);
    for (float& v : mic) v *= MODEL_LEVEL;

    const float* filter = bank().speakers.data() + std::min<uint64_t>(speaker, 3) * BANK_TAPS;
    std::vector<float> padded(PADDED_TAPS, 0.0f);
    std::copy(mic.begin(), mic.end(), padded.begin() + (BANK_TAPS - 1));
    std::vector<float> taps(CONVOLVED_TAPS);
    convolve_into(taps.data(), padded.data(), filter);

    float base = host_rate;
    bool derived = false;
    for (const auto& r : BASE_RATES) {
        if (std::fabs(host_rate - r.host) < 0.5f) {
            base = r.base;
            derived = true;
            break;
        }
    }
    taps = resampled(taps, BANK_RATE, base);
    if (derived) taps = resampled(taps, base, host_rate);
    return taps;
}

std::vector<float> user_response(std::span<const float> samples, uint16_t channels, uint32_t side, float impulse_rate,
                                 float host_rate) {
    const size_t c = std::max<size_t>(channels, 1);
    // The loudest channel sets one gain for all, so a stereo file keeps its balance.
    float energy = 0.0f;
    for (size_t ch = 0; ch < c; ++ch) {
        float e = 0.0f;
        for (size_t i = ch; i < samples.size(); i += c) e += samples[i] * samples[i];
        if (e > energy) energy = e;  // a NaN energy compares false and is ignored
    }
    const float gain = energy > 0.0f ? USER_LEVEL / std::sqrt(impulse_rate / USER_ENERGY_REFERENCE * energy) : 1.0f;

    const size_t channel = std::min<size_t>(side, c - 1);
    const size_t frames = samples.size() / c + (channel < samples.size() % c ? 1 : 0);
    // Two seconds at most; the float-to-integer conversion saturates.
    const float limit = std::floor(2.0f * impulse_rate);
    const size_t max_frames = !(limit > 0.0f) ? 0
                              : limit >= 1.8e19f ? SIZE_MAX
                                                 : static_cast<size_t>(limit);
    std::vector<float> taps(std::min(frames, max_frames));
    for (size_t i = 0; i < taps.size(); ++i) taps[i] = samples[i * c + channel] * gain;
    return resampled(taps, impulse_rate, host_rate);
}

}  // namespace dsp::irs

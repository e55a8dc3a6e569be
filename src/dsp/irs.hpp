// Cabinet responses at the host rate, built off the audio thread.
//
// The built-in model interpolates the embedded bank of 384 microphone responses (2048 taps
// at 96 kHz, over microphone, cabinet size, position across the cone, distance and tilt),
// convolves the result with one of four speaker filters and resamples it. A user response
// is one channel of a decoded WAV, normalised by energy, cut to two seconds and resampled.
//
// The bank is read in place from the embedded tables on a little-endian machine (only the
// responses a model touches are ever paged in); elsewhere it is decoded once per process on
// first use (thread-safe). Either way it is then only read.
// Every function here allocates its result; none is for the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dsp::irs {

inline constexpr size_t BANK_TAPS = 2048;
inline constexpr size_t SPEAKER_FILTERS = 4;
inline constexpr size_t MICROPHONE_RESPONSES = 384;
inline constexpr float BANK_RATE = 96000.0f;

struct Bank {
    std::span<const float> speakers;     // 4 x 2048 taps
    std::span<const float> microphones;  // 384 x 2048 taps, see response_index()
};

// The shared bank, set up on the first call.
const Bank& bank();

// Little-endian IEEE single-precision values, 4 bytes each, in order.
std::vector<float> floats(std::span<const uint8_t> bytes);

// The embedded bank files (src/dsp/irs_data.cpp).
std::span<const uint8_t> embedded_speakers();
std::span<const uint8_t> embedded_microphones();
// The same tables as floats, in the machine's byte order (valid as values on little-endian only).
std::span<const float> embedded_speaker_floats();
std::span<const float> embedded_microphone_floats();

// Number of the bank response of microphone m, size z, position p, distance d, tilt t.
constexpr size_t response_index(size_t m, size_t z, size_t p, size_t d, size_t t) {
    return (((m * 3 + z) * 4 + p) * 4 + d) * 2 + t;
}

// The microphone response at a placement between grid points (2048 taps at 96 kHz).
std::vector<float> mixed_microphone(uint64_t microphone, uint64_t size, float position, float distance, float tilt);

// The built-in cabinet response at the host rate.
std::vector<float> model_response(uint64_t speaker, uint64_t microphone, uint64_t size, float position, float distance,
                                  float tilt, float host_rate);

// A user response: one channel of interleaved samples at the host rate. side 0 is left.
std::vector<float> user_response(std::span<const float> samples, uint16_t channels, uint32_t side, float impulse_rate,
                                 float host_rate);

}  // namespace dsp::irs

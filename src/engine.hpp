// The audio engine of one plug-in instance: everything that turns the guitar input into
// the amplifier's output. This is the stand-in until the amplifier chain lands: it has the
// engine's real construction, reset, oversampling choice and latency, and renders a plain
// pass-through (first input channel to up to two outputs) at the Output level, so hosts and
// tests can hear where a parameter change takes effect.
//
// Threads: construction and reset on the host's main thread; follow_oversampling and
// process on the audio thread, allocation-free. Never both at once.
#pragma once

#include <cstdint>
#include <optional>

#include "norve/core/audio.hpp"
#include "params.hpp"
#include "telemetry.hpp"

namespace engine {

// Factor indices: 0 = 1x, 1 = 2x, 2 = 4x; the oversampled rate of index k is rate x 2^k.
// Highest usable index: 2 when 4r <= 193,920 Hz, else 1 when 2r <= 193,920 Hz, else 0.
uint32_t highest_usable_index(double rate);
// Smallest index k, not above the highest usable one, with r x 2^k >= 88,200 Hz; the highest
// usable one when none qualifies.
uint32_t automatic_index(double rate);
// The Oversampling choice (0 Auto, 1 for 1x, 2 for 2x, 3 for 4x; negative counts as Auto)
// as a factor index for the rate.
uint32_t oversampling_index(int64_t choice, double rate);
// ((64 << k) - 64) >> k: 0, 32 or 48 samples.
uint32_t latency_of(uint32_t index);

class Engine {
public:
    Engine();  // 48,000 Hz, no factor chosen yet

    void reset(params::ProParams& params, uint32_t max_block, bool real_time, double sample_rate);
    void follow_oversampling(uint32_t index);
    // Latency of the effective factor: the current one, else the automatic one for the rate.
    uint32_t latency() const;
    void process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                 bool offline);

    double sample_rate() const { return sample_rate_; }
    std::optional<uint32_t> current_factor() const { return factor_; }
    uint32_t max_block() const { return max_block_; }
    bool real_time() const { return real_time_; }

private:
    double sample_rate_ = 48000.0;
    uint32_t highest_ = 2;
    std::optional<uint32_t> factor_;
    uint32_t max_block_ = 0;  // 0 until a reset sizes the engine: nothing is written before
    bool real_time_ = true;
};

}  // namespace engine

#include "engine.hpp"

#include <algorithm>
#include <cmath>

#include "norve/core/fail.hpp"

namespace engine {

namespace {
constexpr double USABLE_LIMIT_HZ = 193920.0;
constexpr double AUTO_TARGET_HZ = 88200.0;
}  // namespace

uint32_t highest_usable_index(double rate) {
    if (4.0 * rate <= USABLE_LIMIT_HZ) return 2;
    if (2.0 * rate <= USABLE_LIMIT_HZ) return 1;
    return 0;
}

uint32_t automatic_index(double rate) {
    const uint32_t highest = highest_usable_index(rate);
    for (uint32_t k = 0; k <= highest; ++k)
        if (rate * static_cast<double>(1u << k) >= AUTO_TARGET_HZ) return k;
    return highest;
}

uint32_t oversampling_index(int64_t choice, double rate) {
    if (choice <= 0) return automatic_index(rate);
    return std::min(static_cast<uint32_t>(std::min<int64_t>(choice, 3) - 1), highest_usable_index(rate));
}

uint32_t latency_of(uint32_t index) { return ((64u << index) - 64u) >> index; }

Engine::Engine() = default;

void Engine::reset(params::ProParams& params, uint32_t max_block, bool real_time, double sample_rate) {
    max_block_ = std::max(max_block, 1u);
    real_time_ = real_time;
    sample_rate_ = sample_rate;
    highest_ = highest_usable_index(sample_rate);
    const auto choice = params.get_plain(params::ids::OVERSAMPLING).value_or(0.0);
    factor_ = oversampling_index(static_cast<int64_t>(choice), sample_rate);
}

void Engine::follow_oversampling(uint32_t index) {
    if (index > 2) norve_core::fail("oversampling factor index out of range");
    factor_ = index;
}

uint32_t Engine::latency() const { return latency_of(factor_ ? *factor_ : automatic_index(sample_rate_)); }

void Engine::process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                     bool offline) {
    (void)telemetry;
    (void)offline;
    if (max_block_ == 0 || buffers.outputs.empty()) return;
    const auto choice = params.get_plain(params::ids::OVERSAMPLING).value_or(0.0);
    follow_oversampling(oversampling_index(static_cast<int64_t>(choice), sample_rate_));

    const auto output_db = static_cast<float>(params.get_plain(params::ids::OUTPUT).value_or(0.0));
    const float gain = std::pow(10.0f, output_db / 20.0f);
    const size_t outputs = std::min<size_t>(buffers.outputs.size(), 2);
    const uint32_t frames = std::min(buffers.frames, max_block_);
    const float* in = buffers.inputs.empty() ? nullptr : buffers.input(0);
    // Input first, outputs after, sample by sample: an output may alias the input.
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = in ? in[i] * gain : 0.0f;
        for (size_t ch = 0; ch < outputs; ++ch) buffers.output(ch)[i] = x;
    }
}

}  // namespace engine

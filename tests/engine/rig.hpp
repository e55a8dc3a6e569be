// A parameter tree and an engine wired together for tests, with helpers to render a mono
// signal into one or two output channels and to build small impulse-response files.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "engine.hpp"
#include "ir/wav_fixture.hpp"
#include "support/temp_folder.hpp"

namespace engine_test {

inline std::vector<float> sine(size_t frames, float frequency = 220.0f, float amplitude = 0.3f,
                               double rate = 48000.0) {
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return x;
}

struct Rig {
    std::shared_ptr<params::ProParams> tree = params::ProParams::create();
    params::ProParams& params = *tree;
    telemetry::Telemetry& telemetry = *tree->telemetry;
    engine::Engine engine;
    std::vector<std::vector<float>> out;

    void reset(double rate = 48000.0, uint32_t max_block = 512, bool real_time = true) {
        engine.reset(params, max_block, real_time, rate);
    }

    // in goes to the single input channel (none when no_input is set). Reuses the output
    // buffers when their shape is unchanged, so a render allocates nothing of its own.
    const std::vector<std::vector<float>>& render(const std::vector<float>& in, size_t channels = 2,
                                                  bool offline = false, bool no_input = false) {
        if (out.size() != channels || (channels > 0 && out[0].size() != in.size()))
            out.assign(channels, std::vector<float>(in.size(), 0.0f));
        else
            for (auto& ch : out) std::fill(ch.begin(), ch.end(), 0.0f);
        const float* ins[] = {in.data()};
        std::array<float*, 8> outs{};
        for (size_t c = 0; c < channels; ++c) outs[c] = out[c].data();
        norve_core::AudioBuffers buffers{no_input ? std::span<const float* const>{} : std::span<const float* const>(ins),
                                         std::span<float* const>(outs.data(), channels), 0,
                                         static_cast<uint32_t>(in.size())};
        engine.process(params, buffers, telemetry, offline);
        return out;
    }
};

// A mono 32-bit float WAV impulse: a decaying click of `taps` samples.
inline void write_impulse(const std::filesystem::path& file, size_t taps = 256, float decay = 0.97f,
                          uint32_t rate = 48000) {
    std::vector<float> samples(taps);
    float v = 1.0f;
    for (size_t i = 0; i < taps; ++i, v *= decay) samples[i] = (i % 2 ? -v : v) * 0.5f;
    wav_fixture::Spec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.sample_rate = rate;
    spec.data = wav_fixture::float_samples(samples);
    test_support::write_bytes(file, wav_fixture::build(spec));
}

}  // namespace engine_test

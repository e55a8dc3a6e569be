// A seeded soak of the engine on a checked audio thread: runs at random sample rates and
// maximum blocks, each a stream of blocks of random sizes and channel counts with random
// changes of any parameter (pedal models, oversampling, cabinets, Use IRs, everything),
// tuner and metronome toggles and hostile input samples, while a control thread keeps
// choosing user impulse files. Every run must leave no real-time violation and only finite
// output. Used by the short default test and by the long soak.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "engine/rig.hpp"
#include "rt_support/rt_check.hpp"

namespace engine_soak {

struct Plan {
    uint64_t seed = 1;
    size_t runs = 4;
    size_t blocks = 400;  // per run
};

struct Result {
    uint64_t violations = 0;
    rt_check::Violation first{};
    size_t non_finite = 0;
    size_t blocks = 0;
};

inline Result soak(const Plan& plan) {
    test_support::TempFolder folder;
    // Impulses of several lengths, rates and channel counts.
    const std::vector<std::filesystem::path> files = {folder / "a.wav", folder / "b.wav", folder / "c.wav",
                                                      folder / "d.wav", folder / "missing.wav"};
    engine_test::write_impulse(files[0], 300, 0.98f, 48000);
    engine_test::write_impulse(files[1], 3000, 0.999f, 44100);
    engine_test::write_impulse(files[2], 64, 0.9f, 96000);
    // Long enough for the convolver's far partitions at every rate.
    engine_test::write_impulse(files[3], 20000, 0.9999f, 48000);

    std::mt19937_64 random(plan.seed);
    engine_test::Rig rig;
    auto& params = rig.params;
    std::vector<uint32_t> ids;
    std::vector<double> defaults;
    for (const auto& info : params.param_infos()) ids.push_back(info.id), defaults.push_back(info.default_value);

    const double rates[] = {32000, 44100, 48000, 88200, 96000, 192000};
    const uint32_t blocks[] = {1, 16, 37, 64, 128, 256, 512, 1024};
    Result result;
    for (size_t run = 0; run < plan.runs; ++run) {
        const double rate = rates[random() % std::size(rates)];
        const uint32_t max_block = blocks[random() % std::size(blocks)];
        rig.reset(rate, max_block, true);
        const uint64_t seed = random();

        // Control thread: keeps choosing impulse files for either side while audio runs.
        std::atomic<bool> done{false};
        std::thread control([&, seed] {
            std::mt19937_64 r(seed ^ 0x5bd1e995);
            while (!done.load()) {
                const auto& file = files[r() % files.size()];
                params.select_ir(static_cast<int>(r() % 2), r() % 5 == 0 ? std::string() : file.string());
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + r() % 4));
            }
        });

        std::thread audio([&, seed] {
            std::mt19937_64 r(seed);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            std::normal_distribution<float> noise(0.0f, 0.2f);
            std::vector<float> in(2 * max_block + 7), left(in.size()), right(in.size());
            float phase = 0.0f;
            rt_check::reset();
            rt_check::AudioThreadScope scope;
            for (size_t b = 0; b < plan.blocks; ++b) {
                const size_t changes = r() % 4;
                for (size_t c = 0; c < changes; ++c) params.set_normalized(ids[r() % ids.size()], unit(r));
                // Back to the defaults now and then: the paths become identical (the reverb's
                // network and, with the reverb off, the convolution run once) until the next
                // random change parts them again.
                if (r() % 60 == 0) {
                    for (size_t i = 0; i < ids.size(); ++i) params.set_plain(ids[i], defaults[i]);
                    if (r() % 2 == 0) params.set_plain(params::ids::AMP + params::ids::REVERB_MIX, 0.0);
                }
                if (r() % 50 == 0) params.set_plain(params::ids::USE_IRS, static_cast<double>(r() % 2));
                if (r() % 40 == 0) params.set_plain(params::ids::OVERSAMPLING, static_cast<double>(r() % 4));
                if (r() % 100 == 0) params.tap->open_count = static_cast<uint32_t>(r() % 2);
                if (r() % 100 == 0) params.tap->mute = r() % 2 == 0;
                if (r() % 200 == 0) params.metronome->running = !params.metronome->running.load();

                const size_t frames = r() % 9 == 0 ? 0 : r() % in.size();
                for (size_t i = 0; i < frames; ++i) {
                    phase += 0.03f;
                    in[i] = 0.4f * std::sin(phase) + noise(r);
                    if (r() % 5000 == 0) in[i] = std::numeric_limits<float>::quiet_NaN();
                    if (r() % 5000 == 0) in[i] = 1e6f;
                }
                const size_t channels = r() % 7 == 0 ? 1 : 2;
                const float* ins[] = {in.data()};
                float* outs[] = {left.data(), right.data()};
                norve_core::AudioBuffers buffers{ins, std::span<float* const>(outs, channels), 0,
                                                 static_cast<uint32_t>(frames)};
                rig.engine.process(params, buffers, rig.telemetry, false);
                for (size_t i = 0; i < frames; ++i)
                    if (!std::isfinite(left[i]) || (channels == 2 && !std::isfinite(right[i]))) ++result.non_finite;
                ++result.blocks;
            }
            result.violations += rt_check::violations();
            if (result.first.kind == rt_check::Kind::none) result.first = rt_check::first_violation();
        });
        audio.join();
        done = true;
        control.join();
    }
    return result;
}

}  // namespace engine_soak

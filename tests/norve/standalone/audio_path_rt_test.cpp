// The device callback: the input route picks the device channels the plug-in hears, a mono
// plug-in output reaches every device channel, a busy plug-in gives silence instead of a
// wait, and a few seconds of callbacks with parameter changes, state loads and a busy lock
// make no forbidden call on the audio thread.
#include "norve/standalone/audio_path.hpp"
#include "norve/standalone/jack_block.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "lib.hpp"
#include "rt_support/rt_check.hpp"

namespace {

using namespace norve_standalone;

TEST(StandaloneAudioPath, RouteNumbersPickTheDeviceChannels) {
    struct Case { uint32_t route; uint32_t device_inputs; std::optional<uint32_t> left, right; };
    const Case cases[] = {
        {0, 2, 0, 1},                       // all channels, in order
        {0, 1, 0, std::nullopt},            // fewer channels than inputs: silence
        {1, 4, 0, 1},                       // the pair from channel 0
        {5, 4, 2, 3},                       // the pair from channel 2
        {5, 3, 2, std::nullopt},            // a pair cut off by the device
        {2, 4, 0, 0},                       // channel 1 alone into both inputs
        {8, 4, 3, 3},                       // channel 4 alone
        {10, 4, std::nullopt, std::nullopt} // a channel the device does not have
    };
    for (const auto& c : cases) {
        EXPECT_EQ(routed_channel(c.route, 0, c.device_inputs), c.left) << c.route << "/" << c.device_inputs;
        EXPECT_EQ(routed_channel(c.route, 1, c.device_inputs), c.right) << c.route << "/" << c.device_inputs;
    }
}

struct Rig {
    explicit Rig(size_t layout = 0, uint32_t inputs = 2, uint32_t outputs = 2) : shell(quorva_plugin_class()) {
        shell.set_layout(layout);
        shell.reset({48000.0, FRAMES, norve_core::ProcessMode::Realtime});
        shell.set_active(true);
        path.configure({inputs, outputs});
        in.assign(size_t(FRAMES) * inputs, 0.0f);
        out.assign(size_t(FRAMES) * outputs, 1.0f);
        for (uint32_t i = 0; i < FRAMES; ++i) in[i] = 0.3f * std::sin(0.05f * float(i));
    }
    void block() { audio_path_callback(out.data(), in.data(), FRAMES, 0.0, 0, &path); }

    static constexpr uint32_t FRAMES = 128;
    norve_shell::Shell shell;
    std::mutex lock;
    AudioPath path{shell, lock};
    std::vector<float> in, out;
};

double energy(const float* x, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(x[i]) * x[i];
    return e;
}

TEST(StandaloneAudioPath, MonoOutputFeedsEveryDeviceChannelAndBusyGivesSilence) {
    Rig rig(2, 1, 3);  // mono to mono on a three-channel device
    for (int i = 0; i < 40; ++i) rig.block();
    const size_t n = Rig::FRAMES;
    ASSERT_GT(energy(rig.out.data(), n), 0.0);
    EXPECT_TRUE(std::equal(rig.out.begin(), rig.out.begin() + n, rig.out.begin() + n));
    EXPECT_TRUE(std::equal(rig.out.begin(), rig.out.begin() + n, rig.out.begin() + 2 * n));

    {
        std::lock_guard busy(rig.lock);  // as a reset on the main thread would
        rig.block();
    }
    EXPECT_EQ(energy(rig.out.data(), rig.out.size()), 0.0);
    EXPECT_EQ(rig.path.busy_blocks.load(), 1u);
}

TEST(StandaloneAudioPath, InputRouteChangesWhatThePluginHears) {
    Rig rig(0, 2, 2);
    // The signal is on device channel 1 only; route "channel 1 alone" (2) hears nothing,
    // route "channel 2 alone" (4) hears it.
    std::copy(rig.in.begin(), rig.in.begin() + Rig::FRAMES, rig.in.begin() + Rig::FRAMES);
    std::fill(rig.in.begin(), rig.in.begin() + Rig::FRAMES, 0.0f);
    struct Case { uint32_t route; bool hears; };
    for (const Case c : {Case{2, false}, Case{4, true}}) {
        rig.path.route = c.route;
        rig.shell.reset({48000.0, Rig::FRAMES, norve_core::ProcessMode::Realtime});  // clears tails
        double e = 0;
        for (int i = 0; i < 40; ++i) {
            rig.block();
            e += energy(rig.out.data(), rig.out.size());
        }
        EXPECT_EQ(e > 1e-6, c.hears) << c.route << ": " << e;
    }
}

TEST(StandaloneAudioPathRealTime, CallbacksWithChangesMakeNoForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    Rig rig;
    const auto blob = rig.shell.save_state();
    for (int i = 0; i < 20; ++i) rig.block();  // first blocks outside the check
    rt_check::reset();

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0}, non_finite{0};
    std::thread audio([&] {
        rt_check::AudioThreadScope scope;
        while (!stop.load(std::memory_order_relaxed)) {
            rig.block();
            for (const float x : rig.out)
                if (!std::isfinite(x)) non_finite.fetch_add(1, std::memory_order_relaxed);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        auto& params = rig.shell.params();
        params.set_plain(1, double(round % 24) - 12.0);   // Output
        params.set_plain(100, double(round % 10));        // an amplifier knob
        params.set_plain(11, double(round % 4));          // Oversampling
        rig.path.route = uint32_t(round % 6);
        if (round % 5 == 0) {
            EXPECT_TRUE(rig.shell.load_state(blob));  // waits for the audio thread
        }
        if (round % 7 == 0) {
            std::lock_guard busy(rig.lock);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    audio.join();
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::kind_name(rt_check::first_violation().kind) << " "
                                          << rt_check::first_violation().call;
    EXPECT_EQ(non_finite.load(), 0u);
    EXPECT_GT(blocks.load(), 1000u);
    EXPECT_GT(rig.path.busy_blocks.load(), 0u);
}

// JACK's cycle: the ports' own buffers laid out as the path's block and back, on a checked
// audio thread; a cycle longer than the blocks were sized for plays silence.
TEST(StandaloneAudioPathRealTime, JackCyclesReachThePathThroughTheBlockWithoutAForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    Rig rig;
    JackBlock block;
    block.configure(2, 2, 256);
    std::vector<float> in_left(512), in_right(512), out_left(512, 1.0f), out_right(512, 1.0f);
    for (size_t i = 0; i < in_left.size(); ++i) in_left[i] = in_right[i] = 0.3f * std::sin(0.05f * float(i));
    const float* in[] = {in_left.data(), in_right.data()};
    float* out[] = {out_left.data(), out_right.data()};
    rt_check::reset();
    double heard = 0;
    {
        rt_check::AudioThreadScope scope;
        for (int i = 0; i < 200; ++i) {
            block.process(in, out, Rig::FRAMES, audio_path_callback, &rig.path);
            heard += energy(out_left.data(), Rig::FRAMES) + energy(out_right.data(), Rig::FRAMES);
        }
        block.process(in, out, 512, audio_path_callback, &rig.path);  // past the capacity
    }
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::kind_name(rt_check::first_violation().kind) << " "
                                          << rt_check::first_violation().call;
    EXPECT_GT(heard, 1e-3);
    EXPECT_EQ(energy(out_left.data(), 512) + energy(out_right.data(), 512), 0.0);
}

}  // namespace

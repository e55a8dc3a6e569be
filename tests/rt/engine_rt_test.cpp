// The engine on a checked audio thread: a short seeded soak with every kind of change must
// allocate, free, lock, wait and sleep nowhere and produce only finite samples; a reset
// that repeats the prepared rate and block reallocates nothing; a user impulse replaced while
// "Use IRs" is off is freed by the preparation worker, not by the audio thread; after a
// real-time reset, processing takes no page fault; at a rate outside the engine's range
// the plug-in's audio thread plays silence without a forbidden call.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "lib.hpp"
#include "rt/engine_soak.hpp"

namespace {

namespace ids = params::ids;

TEST(EngineRealTime, ShortSeededSoakMakesNoForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    const auto r = engine_soak::soak({.seed = 20261216, .runs = 4, .blocks = 300});
    EXPECT_EQ(r.violations, 0u) << rt_check::kind_name(r.first.kind) << " " << r.first.call;
    EXPECT_EQ(r.non_finite, 0u);
    EXPECT_EQ(r.blocks, 1200u);
}

TEST(EngineRealTime, ARepeatedResetReallocatesNothing) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    engine_test::Rig rig;
    rig.reset(48000, 256);
    rig.render(engine_test::sine(512));
    rt_check::reset();
    {
        rt_check::AudioThreadScope scope;
        rig.engine.reset(rig.params, 256, true, 48000);
    }
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
}

TEST(EngineRealTime, ReplacedImpulsesAreFreedOffTheAudioThread) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    test_support::TempFolder folder;
    // Large enough that the decoded samples are a buffer of their own.
    engine_test::write_impulse(folder / "one.wav", 48000);
    engine_test::write_impulse(folder / "two.wav", 48000);
    engine_test::Rig rig;  // "Use IRs" stays off: browsing files
    rig.reset(48000, 256);
    const auto in = engine_test::sine(256);
    rig.render(in);  // sizes the rig's output buffers outside the check
    const auto ready = [&] { return rig.params.ir_left.try_decoded().kind == ir::Decoded::Kind::Ready; };
    for (int round = 0; round < 6; ++round) {
        rig.params.select_ir(0, (folder / (round % 2 ? "two.wav" : "one.wav")).string());
        for (int i = 0; i < 5000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ready());
        rt_check::reset();
        std::thread audio([&] {
            rt_check::AudioThreadScope scope;
            rig.render(in);
        });
        audio.join();
        EXPECT_EQ(rt_check::violations(), 0u) << "round " << round << ": " << rt_check::first_violation().call;
        ASSERT_NE(rig.engine.user_impulse(0), nullptr);
    }
}

// What a host's audio thread hands the plug-in at a rate the engine does not run at: blocks
// with and without frames, parameter changes (the Oversampling choice among them) and a
// state loaded while processing. All of it plays silence and allocates, frees, locks and
// waits nowhere.
TEST(EngineRealTime, AtARateOutsideTheRangeTheAudioThreadPlaysSilenceWithoutAForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    for (const double rate : {1234.568, 7999.0, 1234567.8}) {
        norve_shell::Shell shell{quorva_plugin_class()};
        ASSERT_TRUE(shell.reset({48000.0, 256, norve_core::ProcessMode::Realtime}));
        ASSERT_TRUE(shell.reset({rate, 64, norve_core::ProcessMode::Realtime}));
        EXPECT_EQ(shell.latency(), 0u) << rate;
        shell.set_active(true);
        ASSERT_TRUE(shell.load_state(shell.save_state()));  // waits for the audio thread
        const std::vector<float> in = engine_test::sine(64);
        std::vector<float> left(64), right(64);
        const float* inputs[] = {in.data(), in.data()};
        float* outputs[] = {left.data(), right.data()};
        bool silent = true;
        rt_check::reset();
        std::thread audio([&] {
            rt_check::AudioThreadScope scope;
            for (int block = 0; block < 64; ++block) {
                std::fill(left.begin(), left.end(), 9.0f);
                std::fill(right.begin(), right.end(), 9.0f);
                shell.add_change(0, ids::OVERSAMPLING, (block % 4) / 3.0);
                shell.add_change(17, ids::OUTPUT, (block % 7) / 7.0);
                const uint32_t frames = block % 5 == 0 ? 0 : 64;
                shell.process_block(inputs, outputs, frames, {}, norve_core::ProcessMode::Realtime);
                for (uint32_t i = 0; i < frames; ++i) silent = silent && left[i] == 0.0f && right[i] == 0.0f;
            }
        });
        audio.join();
        EXPECT_EQ(rt_check::violations(), 0u) << rate << ": " << rt_check::first_violation().call;
        EXPECT_TRUE(silent) << rate;
        EXPECT_EQ(shell.latency(), 0u) << rate;
        shell.set_active(false);
    }
}

// Buffers the audio thread writes start as untouched zeroed memory; a real-time reset backs
// them with memory, so processing never waits for the system to supply a page: not in the
// reverb's lines, the chorus line, the convolvers or the tuner's ring.
TEST(EngineRealTime, TheAudioThreadTakesNoPageFault) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer maps its shadow of every page lazily, four shadow pages to one: its own
    // faults, which no touch of ours can take first.
    GTEST_SKIP() << "the thread sanitizer's shadow memory faults in on its own";
#endif
    const auto minor_faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    engine_test::Rig rig;
    rig.params.set_plain(ids::AMP + ids::REVERB_MIX, 6.0);
    rig.params.set_plain(ids::pedal_base(0) + ids::EFFECT, 5.0);  // the chorus
    rig.params.tap->open_count.store(1);                           // a tuner panel is open
    rig.reset(48000, 64);
    const auto in = engine_test::sine(64);
    rig.render(in);  // sizes the rig's output buffers and runs every stage once
    const long before = minor_faults();
    for (int block = 0; block < 3 * 48000 / 64; ++block) rig.render(in);
    EXPECT_EQ(minor_faults() - before, 0);
}

}  // namespace

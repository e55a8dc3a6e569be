// The engine on a checked audio thread: a short seeded soak with every kind of change must
// allocate, free, lock, wait and sleep nowhere and produce only finite samples; a reset
// that repeats the prepared rate and block reallocates nothing; a user impulse replaced while
// "Use IRs" is off is freed by the preparation worker, not by the audio thread; a real-time
// reset backs every buffer the audio thread writes with memory; at a rate outside the
// engine's range the plug-in's audio thread plays silence without a forbidden call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib.hpp"
#include "rt/engine_soak.hpp"
#include "support/deadline.hpp"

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
        ASSERT_TRUE(test_support::wait_until("the impulse to decode", ready, test_support::HANG_GUARD,
                                             std::chrono::milliseconds(1)));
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

// Pages of [data, data + bytes) that are not yet this process's own memory: neither a page
// mapped to it alone (a page that was only read may map the system's shared zero page, which
// a write must still replace) nor one moved to swap (which only a page that was backed can
// be). Read from /proc/self/pagemap, which no load on the machine changes: a count of the
// thread's page faults also counts the sanitizer's shadow pages and pages the system moves
// under memory pressure, which no reset can take first.
size_t unwritten_pages(const void* data, size_t bytes) {
    if (bytes == 0) return 0;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes - 1) / page;
    std::vector<uint64_t> entries(last - first + 1);
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(map, 0);
    const auto size = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
    EXPECT_EQ(::pread(map, entries.data(), size_t(size), off_t(first * sizeof(uint64_t))), size);
    ::close(map);
    constexpr uint64_t PRESENT = uint64_t(1) << 63, SWAPPED = uint64_t(1) << 62, EXCLUSIVE = uint64_t(1) << 56;
    return size_t(std::count_if(entries.begin(), entries.end(), [](uint64_t e) {
        return (e & SWAPPED) == 0 && (e & (PRESENT | EXCLUSIVE)) != (PRESENT | EXCLUSIVE);
    }));
}

TEST(EngineRealTime, OnlyPagesThatWereTouchedCountAsBacked) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    auto* memory = static_cast<unsigned char*>(
        ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    EXPECT_EQ(unwritten_pages(memory, 4 * page), 4u) << "fresh pages";
    volatile unsigned char* bytes = memory;
    bytes[page] = 0;
    bytes[3 * page + 7] = 1;
    EXPECT_EQ(unwritten_pages(memory, 4 * page), 2u) << "two pages written";
    EXPECT_EQ(unwritten_pages(memory + page, page), 0u);
    EXPECT_EQ(unwritten_pages(memory + 3 * page + 8, 1), 0u);
    ::munmap(memory, 4 * page);
}

// The buffers the audio thread writes start as untouched zeroed memory; a real-time reset
// backs them with memory, so processing never waits for the system to supply a page: not
// in the reverb's lines, the chorus line, the convolvers, the gate's window or the tuner's
// ring. An offline reset backs none of them, which shows that the check sees the difference.
TEST(EngineRealTime, ARealTimeResetBacksEveryBufferTheAudioThreadWrites) {
    struct Unwritten final : dsp::BufferVisitor {
        size_t buffers = 0, pages = 0;
        void visit(void* data, size_t bytes) override {
            ++buffers;
            pages += unwritten_pages(data, bytes);
        }
    };
    for (const bool real_time : {true, false}) {
        engine_test::Rig rig;
        rig.params.set_plain(ids::AMP + ids::REVERB_MIX, 6.0);
        rig.params.set_plain(ids::pedal_base(0) + ids::EFFECT, 5.0);  // the chorus
        rig.params.tap->open_count.store(1);                           // a tuner panel is open
        rig.reset(48000, 64, real_time);
        Unwritten unwritten;
        rig.engine.visit_zeroed_buffers(unwritten);
        const auto& ring = rig.params.tap->ring;
        const size_t ring_pages = unwritten_pages(ring.data(), ring.size() * sizeof(ring[0]));
        EXPECT_GT(unwritten.buffers, 30u) << "every block lists its buffers";
        if (real_time) {
            EXPECT_EQ(unwritten.pages, 0u);
            EXPECT_EQ(ring_pages, 0u);
        } else {
            EXPECT_GT(unwritten.pages, 0u);
            EXPECT_GT(ring_pages, 0u);
        }
    }
}

}  // namespace

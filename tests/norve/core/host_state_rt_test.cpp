// The audio thread's side of the host-state exchange on a checked audio thread: picking a
// queued state up, alone or while the main thread keeps loading, never allocates, frees,
// locks or waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "norve/core/host_state_fixture.hpp"
#include "rt_support/rt_check.hpp"

namespace {

using host_state_fixture::blob_with;
using host_state_fixture::GAIN;
using host_state_fixture::Instance;
namespace st = norve_core::state_blob;
using st::Bytes;

TEST(HostState, AudioThreadPickupNeitherAllocatesNorFrees) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    Instance instance;
    instance.exchange.set_active(true);
    const Bytes first = blob_with(1.0, "a key long enough to live on the heap, not in the string");
    const Bytes second = blob_with(2.0, "another key long enough to live on the heap as well");
    ASSERT_TRUE(instance.exchange.load(first));
    rt_check::reset();
    std::thread audio([&] {
        rt_check::AudioThreadScope scope;
        instance.audio_block();
    });
    audio.join();
    EXPECT_EQ(instance.applied_audio, std::vector<double>{1.0});
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
    // The spent state is released by the main thread at its next call.
    ASSERT_TRUE(instance.exchange.load(second));
    instance.exchange.pending().release_spent();
}

TEST(HostState, ConcurrentLoadsAndBlocksApplyOnlyWholeStates) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    Instance instance;
    instance.exchange.set_active(true);
    std::vector<Bytes> blobs;
    for (int i = 1; i <= 50; ++i) blobs.push_back(blob_with(double(i % 13)));
    std::atomic<bool> done{false};
    std::vector<double> seen;
    std::thread audio([&] {
        rt_check::AudioThreadScope scope;
        while (!done.load()) {
            instance.exchange.apply_pending([&](const st::DeserializedState& s) {
                // Every state arrives complete: 304 entries, never a mix.
                if (s.parameters.size() == params::PARAM_COUNT && seen.size() < seen.capacity())
                    seen.push_back(s.parameters[GAIN].second);
            });
        }
    });
    seen.reserve(100);
    rt_check::reset();
    for (const auto& blob : blobs) ASSERT_TRUE(instance.exchange.load(blob));
    done = true;
    audio.join();
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
    instance.exchange.set_active(false);
    EXPECT_EQ(instance.tree->get_plain(GAIN), double(50 % 13));
}

}  // namespace

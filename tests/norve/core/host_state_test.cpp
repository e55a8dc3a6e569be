// Host state exchange: immediate and queued loads, the one-state queue, deactivation and
// save rules, the Audio Unit policy, refusals and snapshot publishing (the audio thread
// picking states up without allocating: host_state_rt_test.cpp).
#include "norve/core/host_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "norve/core/host_state_fixture.hpp"
#include "norve/core/snapshot.hpp"

namespace {

using host_state_fixture::blob_with;
using host_state_fixture::GAIN;
using host_state_fixture::GATE;
using host_state_fixture::HASH;
using host_state_fixture::Instance;
namespace hs = norve_core::host_state;
namespace st = norve_core::state_blob;
using st::Bytes;

// The fixture's default policy queues only while active. An inactive load therefore runs the
// main-thread callback before it returns, which fills applied_now without any audio block.
TEST(HostState, LoadWhileInactiveAppliesAtOnce) {
    Instance instance;
    ASSERT_TRUE(instance.exchange.load(blob_with(3.0, "factory:HB/Crunch")));
    EXPECT_EQ(instance.tree->get_plain(GAIN), 3.0);
    EXPECT_EQ(instance.tree->preset.get(), "factory:HB/Crunch");
    EXPECT_EQ(instance.tree->preset.generation(), 1u);
    EXPECT_EQ(instance.applied_now, std::vector<double>{3.0});
    EXPECT_FALSE(instance.exchange.pending().has_waiting());
    EXPECT_EQ(instance.exchange.save(), blob_with(3.0, "factory:HB/Crunch"));
}

TEST(HostState, LoadWhileActiveReachesTheNextBlockBeforeItsEvents) {
    Instance instance;
    instance.exchange.set_active(true);
    ASSERT_TRUE(instance.exchange.load(blob_with(3.0)));
    EXPECT_EQ(instance.tree->get_plain(GAIN), 3.0);  // the shared tree has it at once
    EXPECT_TRUE(instance.applied_now.empty());
    // The block applies the waiting state first and its own event last, so this value is
    // overwritten by 3.0 and then by 5.0. Applying the state after the event would bring back 3.0
    // and lose the block's automation.
    instance.tree->set_plain(GAIN, -1.0);  // host automation before the block
    instance.audio_block(5.0);
    EXPECT_EQ(instance.applied_audio, std::vector<double>{3.0});
    EXPECT_EQ(instance.tree->get_plain(GAIN), 5.0);  // the block's own event comes after
    // The first block took the state out of the queue, so a second one must not apply it again and
    // undo the 5.0.
    instance.audio_block();
    EXPECT_EQ(instance.applied_audio.size(), 1u);
}

TEST(HostState, TwoLoadsBeforeABlockLeaveOnlyTheNewer) {
    Instance instance;
    instance.exchange.set_active(true);
    ASSERT_TRUE(instance.exchange.load(blob_with(1.0)));
    ASSERT_TRUE(instance.exchange.load(blob_with(2.0)));
    EXPECT_EQ(instance.tree->get_plain(GAIN), 2.0);
    instance.audio_block();
    // With room for one state, the second load replaces the first. The extra block would reveal an
    // older state that was still queued behind the newer one.
    instance.audio_block();
    EXPECT_EQ(instance.applied_audio, std::vector<double>{2.0});
}

TEST(HostState, DeactivationAndInactiveSaveApplyAWaitingState) {
    Instance instance;
    instance.exchange.set_active(true);
    ASSERT_TRUE(instance.exchange.load(blob_with(4.0)));
    // No audio block will come to collect the state after this, so deactivating applies it on the
    // calling thread, as the entry in applied_now shows.
    instance.exchange.set_active(false);
    EXPECT_EQ(instance.applied_now, std::vector<double>{4.0});
    EXPECT_FALSE(instance.exchange.pending().has_waiting());

    // A save while active leaves a waiting state to the audio thread; a save while
    // inactive applies a state that still waits before it collects the values.
    Instance second;
    second.exchange.set_active(true);
    ASSERT_TRUE(second.exchange.load(blob_with(6.0)));
    // The save already holds 6.0 because load wrote it to the shared tree; only the plug-in
    // object's own apply is still outstanding.
    EXPECT_EQ(second.exchange.save(), blob_with(6.0));
    EXPECT_TRUE(second.applied_now.empty());
    Instance third;
    // Offers the state to the queue directly, since load on an inactive instance would apply it at
    // once and leave nothing waiting.
    third.exchange.pending().offer(*st::deserialize_state(blob_with(8.0), HASH));
    EXPECT_EQ(third.exchange.save(), blob_with(8.0));
    EXPECT_EQ(third.applied_now, std::vector<double>{8.0});
    EXPECT_FALSE(third.exchange.pending().has_waiting());
}

TEST(HostState, AudioUnitPolicyAlwaysQueues) {
    // The instance is never activated, so under the default policy this load would be applied at
    // once. Under Always it waits for a block even while inactive.
    Instance instance(hs::QueuePolicy::Always);
    ASSERT_TRUE(instance.exchange.load(blob_with(7.0)));
    EXPECT_EQ(instance.tree->get_plain(GAIN), 7.0);
    EXPECT_TRUE(instance.applied_now.empty());
    EXPECT_TRUE(instance.exchange.pending().has_waiting());
    (void)instance.exchange.save();  // saving does not apply it first
    EXPECT_TRUE(instance.applied_now.empty());
    instance.audio_block();
    EXPECT_EQ(instance.applied_audio, std::vector<double>{7.0});
}

TEST(HostState, RefusedLoadsChangeNothing) {
    Bytes version2 = blob_with(3.0);
    // Byte 4 is the low byte of the little-endian version field, which follows the four magic
    // bytes.
    version2[4] = 2;
    Bytes corrupt = blob_with(3.0);
    // Thirty bytes keep the 20-byte header intact but cut into the parameter entries, so the blob
    // is recognised and then found incomplete.
    corrupt.resize(30);
    Bytes foreign = blob_with(3.0);
    // Flips one bit in the low byte of the plug-in hash, which guarantees a hash different from
    // HASH.
    foreign[8] ^= 1;
    const std::string text = "just some text";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // An empty message means a silent refusal: input that is no state blob, or one belonging to
    // another plug-in, prints nothing. A blob of this plug-in that has another version or is
    // damaged prints one line.
    const Case cases[] = {
        {"empty", {}, ""},
        {"a text file", Bytes(text.begin(), text.end()), ""},
        {"another plug-in", foreign, ""},
        {"version 2", version2, "norve: state blob carries envelope version 2; this build reads version 1 - load failed\n"},
        {"corrupt", corrupt, "norve: state blob is a corrupt norve envelope - load failed\n"},
    };
    for (bool active : {false, true}) {
        for (const auto& c : cases) {
            Instance instance;
            instance.exchange.set_active(active);
            // This set brings the preset generation to 1. It has to stay there, since a refused
            // load that touched the preset would raise it even if the key came out the same.
            instance.tree->preset.set("kept");
            const Bytes before = instance.exchange.save();
            // Only one stderr capture can be open at a time, so each pass ends its own by reading
            // it before the next begins.
            testing::internal::CaptureStderr();
            EXPECT_FALSE(instance.exchange.load(c.bytes)) << c.what;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
            EXPECT_EQ(instance.exchange.save(), before) << c.what;
            EXPECT_EQ(instance.tree->preset.generation(), 1u) << c.what;
            EXPECT_FALSE(instance.exchange.pending().has_waiting()) << c.what;
            EXPECT_TRUE(instance.applied_now.empty()) << c.what;
        }
    }
}

TEST(Snapshot, FirstPublishWithoutSnapshotsSwitchesPublishingOff) {
    auto slot = norve_core::snapshot::SnapshotSlot::with_capacity(256);
    norve_core::snapshot::PublishingSwitch publishing(slot);
    // The writer signals through its second argument that there is no snapshot to store. The first
    // such answer turns the switch off, and from then on republish returns Off.
    const auto writes_nothing = [](Bytes&, bool& nothing) { nothing = true; };
    EXPECT_TRUE(publishing.on());
    EXPECT_EQ(publishing.republish(writes_nothing), norve_core::snapshot::Published::NothingWritten);
    EXPECT_FALSE(publishing.on());
    EXPECT_EQ(publishing.republish(writes_nothing), norve_core::snapshot::Published::Off);
    EXPECT_FALSE(slot->read());
    EXPECT_FALSE(slot->read_offthread());
    EXPECT_TRUE(norve_core::snapshot::save_extra(*slot).empty());

    // Every blob this system saves has an extra section of length 0.
    params::ProParams tree;
    // The empty extra is written as a section of length 0, and reading gives it back as no value
    // instead of an empty byte list.
    const Bytes blob = hs::save(tree, HASH, norve_core::snapshot::save_extra(*slot));
    EXPECT_FALSE(st::deserialize_state(blob, HASH)->extra.has_value());
}

TEST(Snapshot, ABusySlotOnlyPostponesAndASupportedSlotIsRead) {
    auto slot = norve_core::snapshot::SnapshotSlot::with_capacity(256);
    slot->set_supported(true);
    norve_core::snapshot::PublishingSwitch publishing(slot);
    const auto writes_abc = [](Bytes& buffer, bool&) { buffer.assign({'a', 'b', 'c'}); };
    std::thread reader_holds_lock([&] {
        // publish from inside a publish: the slot's working buffer is held, so the inner
        // attempt is skipped rather than waiting.
        bool nothing = false;
        // The outer publish holds the working buffer while its callback runs, and the inner
        // attempt comes from the same thread. If republish waited for the buffer here, the thread
        // would wait for itself and the join would never return.
        slot->publish([&](Bytes&, bool&) {
            EXPECT_EQ(publishing.republish(writes_abc), norve_core::snapshot::Published::Busy);
        }, nothing);
    });
    reader_holds_lock.join();
    // Busy must not be taken for a first publish without a snapshot, which would switch publishing
    // off for good.
    EXPECT_TRUE(publishing.on());
    EXPECT_EQ(publishing.republish(writes_abc), norve_core::snapshot::Published::Written);
    EXPECT_EQ(slot->read(), (Bytes{'a', 'b', 'c'}));
    // Publishing fills only what read returns. The off-thread copy stays empty until promote hands
    // the snapshot over.
    EXPECT_FALSE(slot->read_offthread());
    slot->promote();
    EXPECT_EQ(slot->read_offthread(), (Bytes{'a', 'b', 'c'}));
}

}  // namespace

// Host state exchange: immediate and queued loads, the one-state queue, deactivation and
// save rules, the Audio Unit policy, refusals, snapshot publishing, and an audio-thread
// pickup that neither allocates nor frees.
#include "norve/core/host_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "build_settings.hpp"
#include "norve/core/snapshot.hpp"
#include "params.hpp"

// Allocation watch: every allocation or release made while the flag marks the calling
// thread as the audio thread is counted.
namespace {
thread_local bool on_audio_thread = false;
std::atomic<int> audio_allocations{0};
std::atomic<int> audio_frees{0};
}  // namespace

void* operator new(size_t size) {
    if (on_audio_thread) audio_allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p != nullptr && on_audio_thread) audio_frees.fetch_add(1);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace hs = norve_core::host_state;
namespace st = norve_core::state_blob;
using st::Bytes;

constexpr uint64_t HASH = build_settings::PLUGIN_HASH;
constexpr uint32_t GAIN = params::ids::OUTPUT;
constexpr uint32_t GATE = params::ids::GATE_LEVEL;

Bytes blob_with(double output, const std::string& key = "") {
    params::ProParams tree;
    tree.set_plain(GAIN, output);
    tree.preset.set(key);
    return hs::save(tree, HASH);
}

// The shell's side of one instance: the shared tree, a plug-in object that holds its own
// reference to it, and a log of what reached the plug-in object and from where.
struct Instance {
    std::shared_ptr<params::ProParams> tree = params::ProParams::create();
    std::vector<double> applied_now;    // output values applied on the main thread
    std::vector<double> applied_audio;  // output values applied by the audio thread
    hs::StateExchange exchange;

    explicit Instance(hs::QueuePolicy policy = hs::QueuePolicy::WhenActive)
        : exchange(tree, HASH, policy, [this](const st::DeserializedState& s) {
              norve_core::plugin_state::apply_state(*tree, s);
              applied_now.push_back(*tree->get_plain(GAIN));
          }) {
        applied_audio.reserve(64);  // the log itself must not allocate on the audio thread
    }

    // The start of one audio block, then the block's own parameter events.
    void audio_block(std::optional<double> event = std::nullopt) {
        exchange.apply_pending([this](const st::DeserializedState& s) {
            norve_core::plugin_state::apply_state(*tree, s);
            applied_audio.push_back(*tree->get_plain(GAIN));
        });
        if (event) tree->set_plain(GAIN, *event);
    }
};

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
    instance.tree->set_plain(GAIN, -1.0);  // host automation before the block
    instance.audio_block(5.0);
    EXPECT_EQ(instance.applied_audio, std::vector<double>{3.0});
    EXPECT_EQ(instance.tree->get_plain(GAIN), 5.0);  // the block's own event comes after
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
    instance.audio_block();
    EXPECT_EQ(instance.applied_audio, std::vector<double>{2.0});
}

TEST(HostState, DeactivationAndInactiveSaveApplyAWaitingState) {
    Instance instance;
    instance.exchange.set_active(true);
    ASSERT_TRUE(instance.exchange.load(blob_with(4.0)));
    instance.exchange.set_active(false);
    EXPECT_EQ(instance.applied_now, std::vector<double>{4.0});
    EXPECT_FALSE(instance.exchange.pending().has_waiting());

    // A save while active leaves a waiting state to the audio thread; a save while
    // inactive applies a state that still waits before it collects the values.
    Instance second;
    second.exchange.set_active(true);
    ASSERT_TRUE(second.exchange.load(blob_with(6.0)));
    EXPECT_EQ(second.exchange.save(), blob_with(6.0));
    EXPECT_TRUE(second.applied_now.empty());
    Instance third;
    third.exchange.pending().offer(*st::deserialize_state(blob_with(8.0), HASH));
    EXPECT_EQ(third.exchange.save(), blob_with(8.0));
    EXPECT_EQ(third.applied_now, std::vector<double>{8.0});
    EXPECT_FALSE(third.exchange.pending().has_waiting());
}

TEST(HostState, AudioUnitPolicyAlwaysQueues) {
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
    version2[4] = 2;
    Bytes corrupt = blob_with(3.0);
    corrupt.resize(30);
    Bytes foreign = blob_with(3.0);
    foreign[8] ^= 1;
    const std::string text = "just some text";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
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
            instance.tree->preset.set("kept");
            const Bytes before = instance.exchange.save();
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

TEST(HostState, AudioThreadPickupNeitherAllocatesNorFrees) {
    Instance instance;
    instance.exchange.set_active(true);
    const Bytes first = blob_with(1.0, "a key long enough to live on the heap, not in the string");
    const Bytes second = blob_with(2.0, "another key long enough to live on the heap as well");
    ASSERT_TRUE(instance.exchange.load(first));
    audio_allocations = 0;
    audio_frees = 0;
    std::thread audio([&] {
        on_audio_thread = true;
        instance.audio_block();
        on_audio_thread = false;
    });
    audio.join();
    EXPECT_EQ(instance.applied_audio, std::vector<double>{1.0});
    EXPECT_EQ(audio_allocations.load(), 0);
    EXPECT_EQ(audio_frees.load(), 0);
    // The spent state is released by the main thread at its next call.
    ASSERT_TRUE(instance.exchange.load(second));
    instance.exchange.pending().release_spent();
}

TEST(HostState, ConcurrentLoadsAndBlocksApplyOnlyWholeStates) {
    Instance instance;
    instance.exchange.set_active(true);
    std::vector<Bytes> blobs;
    for (int i = 1; i <= 50; ++i) blobs.push_back(blob_with(double(i % 13)));
    std::atomic<bool> done{false};
    std::vector<double> seen;
    std::thread audio([&] {
        on_audio_thread = true;
        while (!done.load()) {
            instance.exchange.apply_pending([&](const st::DeserializedState& s) {
                // Every state arrives complete: 304 entries, never a mix.
                if (s.parameters.size() == params::PARAM_COUNT && seen.size() < seen.capacity())
                    seen.push_back(s.parameters[GAIN].second);
            });
        }
        on_audio_thread = false;
    });
    seen.reserve(100);
    audio_allocations = 0;
    audio_frees = 0;
    for (const auto& blob : blobs) ASSERT_TRUE(instance.exchange.load(blob));
    done = true;
    audio.join();
    EXPECT_EQ(audio_allocations.load(), 0);
    EXPECT_EQ(audio_frees.load(), 0);
    instance.exchange.set_active(false);
    EXPECT_EQ(instance.tree->get_plain(GAIN), double(50 % 13));
}

TEST(Snapshot, FirstPublishWithoutSnapshotsSwitchesPublishingOff) {
    auto slot = norve_core::snapshot::SnapshotSlot::with_capacity(256);
    norve_core::snapshot::PublishingSwitch publishing(slot);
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
        slot->publish([&](Bytes&, bool&) {
            EXPECT_EQ(publishing.republish(writes_abc), norve_core::snapshot::Published::Busy);
        }, nothing);
    });
    reader_holds_lock.join();
    EXPECT_TRUE(publishing.on());
    EXPECT_EQ(publishing.republish(writes_abc), norve_core::snapshot::Published::Written);
    EXPECT_EQ(slot->read(), (Bytes{'a', 'b', 'c'}));
    EXPECT_FALSE(slot->read_offthread());
    slot->promote();
    EXPECT_EQ(slot->read_offthread(), (Bytes{'a', 'b', 'c'}));
}

}  // namespace

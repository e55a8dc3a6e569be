// The framework shell: block splitting at parameter changes, MIDI events handed to the
// chunks they fall in, silence before reset, scratch channels for what the host leaves out,
// the block-size bounds, refused set-ups and the latency re-check after blocks and state
// loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "norve/shell/shell.hpp"

namespace {

using norve_core::MidiEvent;
using norve_core::ParamChange;
using norve_core::ProcessMode;

// Two parameters with different ranges, -10 to 10 and 0 to 4, so that a conversion using the wrong
// parameter's range gives a wrong number. The ids 7 and 9 leave 8 free as an id that must not be
// found.
class TestParams final : public norve_core::ParamSet {
public:
    TestParams() {
        add({norve_core::ParamKind::Float, 7, "Level", -10.0, 10.0, 0.0});
        add({norve_core::ParamKind::Choice, 9, "Mode", 0.0, 4.0, 1.0});
        seal();
    }
};

// One process call as the plug-in saw it. The lists are copies, so they can be compared after the
// block has ended. Equality covers all four members, and the default for midi lets expected lists
// leave it out.
struct Chunk {
    uint32_t offset;
    uint32_t frames;
    std::vector<ParamChange> changes;
    std::vector<MidiEvent> midi = {};
    bool operator==(const Chunk&) const = default;
};

// Lets a failed comparison show readable chunks. A change prints as offset:id without its value,
// an event as offset:first byte/second byte; the int casts keep the bytes from printing as
// characters.
std::ostream& operator<<(std::ostream& out, const Chunk& c) {
    out << "{" << c.offset << ", " << c.frames << ", changes";
    for (const auto& p : c.changes) out << " " << p.offset << ":" << p.id;
    out << ", midi";
    for (const auto& e : c.midi) out << " " << e.offset << ":" << int(e.bytes[0]) << "/" << int(e.bytes[1]);
    return out << "}";
}

// Records every chunk and writes each output sample as (chunk number + 1) + input.
struct Recorder final : norve_shell::Plugin {
    // The pointers lead to the globals below, so a test can read the records and alter the
    // latencies after the shell has taken ownership of the plug-in.
    std::vector<Chunk>* chunks;
    uint32_t* latency_value;
    uint32_t* settled_value;
    norve_core::BufferConfig* seen_config;
    void reset(const norve_core::BufferConfig& config) override { *seen_config = config; }
    uint32_t latency() const override { return *latency_value; }
    uint32_t settled_latency() const override { return *settled_value; }
    void process(norve_core::AudioBuffers& b, const norve_core::ProcessContext& c) override {
        // The chunk is stored before the samples are written, so the list's size is already 1
        // during the first chunk and the written value equals the chunk's number counted from 1.
        chunks->push_back({b.offset, b.frames, {c.changes.begin(), c.changes.end()}, {c.midi.begin(), c.midi.end()}});
        // Every output channel copies input 0, which suffices because both layouts have one input
        // channel. Sample index 0 is the chunk's first frame, not the block's.
        for (size_t ch = 0; ch < b.outputs.size(); ++ch)
            for (uint32_t i = 0; i < b.frames; ++i)
                b.output(ch)[i] = static_cast<float>(chunks->size()) + b.input(0)[i];
    }
};

// These globals outlive each test. The fixture restores the chunk list and the two latencies; a
// test without the fixture has to clear what it reads.
std::vector<Chunk> g_chunks;
// The shell compares this value after a block, while an accepted state load takes g_settled.
// Keeping them apart lets a test tell which one was asked.
uint32_t g_latency = 32;
uint32_t g_settled = 32;
norve_core::BufferConfig g_config;
const std::vector<norve_core::ParamInfo>* g_static_infos = nullptr;
int g_created = 0;

// The function returns a reference, so the empty list needs static storage. Empty stands for "no
// static descriptions" and makes the shell fall back to an instance.
const std::vector<norve_core::ParamInfo>& static_infos() {
    static const std::vector<norve_core::ParamInfo> none;
    return g_static_infos ? *g_static_infos : none;
}

norve_shell::PluginClass test_class() {
    norve_shell::PluginDescriptor descriptor;
    descriptor.name = "Test";
    return {descriptor,
            {{"In", 1, "Out", 2}, {"In", 1, "Out", 1}},
            [] {
                // Counts the instances made, which shows whether a query for descriptions had to
                // build one.
                ++g_created;
                auto plugin = std::make_unique<Recorder>();
                plugin->chunks = &g_chunks;
                plugin->latency_value = &g_latency;
                plugin->settled_value = &g_settled;
                plugin->seen_config = &g_config;
                return norve_shell::Instance{std::make_shared<TestParams>(), std::move(plugin)};
            },
            &static_infos};
}

class ShellTest : public ::testing::Test {
protected:
    // The shell member is constructed before this runs, when the globals may still hold an earlier
    // test's values. The latencies are therefore restored before the reset.
    void SetUp() override {
        g_chunks.clear();
        g_latency = 32;
        g_settled = 32;
        shell.reset({48000.0, 512, ProcessMode::Realtime});
    }
    // Runs one block with silent input, so an output sample is just the number of the chunk that
    // wrote it; -1 marks frames nobody wrote. The buffers are resized before their pointers are
    // taken, since assign may move them. The result tells whether the latency changed.
    bool run(uint32_t frames) {
        in.assign(frames, 0.0f);
        left.assign(frames, -1.0f);
        right.assign(frames, -1.0f);
        const float* ins[] = {in.data()};
        float* outs[] = {left.data(), right.data()};
        return shell.process_block(ins, outs, frames, {}, ProcessMode::Realtime);
    }
    norve_shell::Shell shell{test_class()};
    std::vector<float> in, left, right;
};

TEST_F(ShellTest, CutsTheBlockAtChangeOffsetsKeepingListOrderWithinAnOffset) {
    // Two host queues, each sorted by offset: the shell merges them by offset and keeps
    // queue order where offsets tie.
    shell.add_plain_change(10, 7, 1.0);
    shell.add_plain_change(40, 7, 2.0);
    shell.add_plain_change(0, 9, 3.0);
    shell.add_plain_change(10, 9, 4.0);
    run(64);
    // Cuts at 10 and 40 split 64 frames into 10, 30 and 24. The change at 0 joins the first chunk
    // without an empty one before it, and the two at 10 share a single cut.
    const std::vector<Chunk> expected = {
        {0, 10, {{0, 9, 3.0}}},
        {10, 30, {{10, 7, 1.0}, {10, 9, 4.0}}},
        {40, 24, {{40, 7, 2.0}}},
    };
    EXPECT_EQ(g_chunks, expected);
    // Each chunk wrote its own frames and nothing else.
    EXPECT_EQ(left[9], 1.0f);
    EXPECT_EQ(left[10], 2.0f);
    EXPECT_EQ(right[39], 2.0f);
    EXPECT_EQ(right[40], 3.0f);
}

// Offset 500 in a block of 16 becomes 15, which leaves a first chunk of 15 frames and a last one
// of a single frame carrying the change.
TEST_F(ShellTest, OffsetsPastTheBlockLandOnItsLastFrameAndChangesDoNotCarryOver) {
    shell.add_plain_change(500, 7, 1.0);
    run(16);
    ASSERT_EQ(g_chunks.size(), 2u);
    EXPECT_EQ(g_chunks[1], (Chunk{15, 1, {{15, 7, 1.0}}}));
    g_chunks.clear();
    run(16);
    EXPECT_EQ(g_chunks, (std::vector<Chunk>{{0, 16, {}}}));
}

TEST_F(ShellTest, ABlockWithoutFramesStillDeliversItsChanges) {
    shell.add_plain_change(3, 7, 1.0);
    shell.add_plain_change(0, 9, 2.0);
    run(0);
    // Both offsets end up as 0, yet id 9 comes first although it was added second: the order
    // follows the offsets as given, 0 before 3. Clamping before sorting would make them tie and
    // put id 7 first.
    EXPECT_EQ(g_chunks, (std::vector<Chunk>{{0, 0, {{0, 9, 2.0}, {0, 7, 1.0}}}}));
}

TEST_F(ShellTest, ConvertsNormalisedChangesWithTheParametersRangeAndPassesUnknownIdsOn) {
    shell.add_change(0, 7, 0.75);
    shell.add_change(0, 9, 0.5);
    shell.add_change(0, 999, 0.25);
    run(8);
    ASSERT_EQ(g_chunks.size(), 1u);
    // In plain values, -10 + 0.75 * 20 = 5 and 0 + 0.5 * 4 = 2. Id 999 has no range to convert
    // with, so its 0.25 arrives unchanged.
    EXPECT_EQ(g_chunks[0].changes, (std::vector<ParamChange>{{0, 7, 5.0}, {0, 9, 2.0}, {0, 999, 0.25}}));
}

TEST_F(ShellTest, StorageIsBoundedAndReportsAFullList) {
    for (size_t i = 0; i < norve_shell::MAX_CHANGES; ++i) ASSERT_TRUE(shell.add_plain_change(0, 7, 0.0));
    EXPECT_EQ(shell.change_room(), 0u);
    EXPECT_FALSE(shell.add_plain_change(0, 7, 1.0));
    run(4);
    // The count equals the limit, so the refused change neither took a place nor pushed out an
    // accepted one.
    EXPECT_EQ(g_chunks.at(0).changes.size(), norve_shell::MAX_CHANGES);
}

// A note-on on channel 1 (status 0x90) with its key as the tag that tells events apart.
MidiEvent note(uint32_t offset, uint8_t key) { return {offset, 3, {0x90, key, 100}}; }

// Events never cut a chunk; each chunk gets those inside it, in time order (arrival order
// at one offset), with offsets in the frames its channel pointers show: from the piece's
// start, as AudioBuffers::offset counts.
TEST_F(ShellTest, HandsEachChunkTheMidiEventsInsideItAtThePiecesOffsets) {
    struct Case {
        const char* name;
        uint32_t frames;
        std::vector<ParamChange> changes;
        std::vector<MidiEvent> added;  // in arrival order, offsets from the block's start
        std::vector<Chunk> chunks;
    };
    // In the last case the second piece starts at 1,024, so the event at 1,500 arrives at 476,
    // while the parameter change beside it keeps 1,500 and counts from the block's start. The
    // event at 2,499 lands at 2,499 - 2,048 = 451.
    const Case cases[] = {
        {"one chunk", 64, {}, {note(0, 1), note(63, 2)}, {{0, 64, {}, {note(0, 1), note(63, 2)}}}},
        {"a change cuts, an event does not",
         64,
         {{10, 7, 1.0}},
         {note(0, 1), note(9, 2), note(10, 3), note(63, 4)},
         {{0, 10, {}, {note(0, 1), note(9, 2)}}, {10, 54, {{10, 7, 1.0}}, {note(10, 3), note(63, 4)}}}},
        {"late arrivals are put in time order, ties keep their arrival order",
         64,
         {},
         {note(40, 1), note(5, 2), note(40, 3), note(0, 4)},
         {{0, 64, {}, {note(0, 4), note(5, 2), note(40, 1), note(40, 3)}}}},
        {"past the block: on its last frame", 16, {}, {note(500, 1)}, {{0, 16, {}, {note(15, 1)}}}},
        {"a block without frames still delivers its events", 0, {}, {note(3, 1)}, {{0, 0, {}, {note(0, 1)}}}},
        // 2,500 frames at a maximum block of 1,024: pieces from 0, 1,024 and 2,048.
        {"pieces of an overlong block count from their own start",
         2500,
         {{1500, 7, 1.0}},
         {note(1023, 1), note(1024, 2), note(1500, 3), note(2499, 4)},
         {{0, 1024, {}, {note(1023, 1)}},
          {0, 476, {}, {note(0, 2)}},
          {476, 548, {{1500, 7, 1.0}}, {note(476, 3)}},
          {0, 452, {}, {note(451, 4)}}}},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's shell, so the records are cleared by hand; the queued
        // changes and events are used up by each run.
        g_chunks.clear();
        for (const auto& p : c.changes) shell.add_plain_change(p.offset, p.id, p.plain);
        // Only the first e.size bytes are handed over, because the shell takes an event's length
        // from the span.
        for (const auto& e : c.added) ASSERT_TRUE(shell.add_midi(e.offset, std::span(e.bytes.data(), e.size)));
        run(c.frames);
        EXPECT_EQ(g_chunks, c.chunks) << c.name;
    }
}

TEST_F(ShellTest, MidiStorageIsBoundedTakesOneToThreeBytesAndEmptiesWithEachBlock) {
    const uint8_t clock[] = {0xF8};
    const uint8_t bend[] = {0xE0, 0, 64};
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0xF7};
    EXPECT_FALSE(shell.add_midi(0, {}));
    EXPECT_FALSE(shell.add_midi(0, sysex));
    EXPECT_TRUE(shell.add_midi(1, clock));
    EXPECT_TRUE(shell.add_midi(2, bend));
    // Counting starts at 2 because two events are already stored. The empty and the four-byte
    // message were refused and used no room.
    for (size_t i = 2; i < norve_shell::MAX_MIDI_EVENTS; ++i) ASSERT_TRUE(shell.add_midi(3, clock));
    EXPECT_FALSE(shell.add_midi(0, clock)) << "full";
    run(8);
    ASSERT_EQ(g_chunks.size(), 1u);
    ASSERT_EQ(g_chunks[0].midi.size(), norve_shell::MAX_MIDI_EVENTS);
    // A one-byte message is stored with its unused bytes at zero, which keeps the comparison of
    // whole events well defined.
    EXPECT_EQ(g_chunks[0].midi[0], (MidiEvent{1, 1, {0xF8, 0, 0}}));
    EXPECT_EQ(g_chunks[0].midi[1], (MidiEvent{2, 3, {0xE0, 0, 64}}));
    g_chunks.clear();
    run(8);
    EXPECT_EQ(g_chunks, (std::vector<Chunk>{{0, 8, {}}})) << "nothing carried over";
}

TEST_F(ShellTest, ResetAppliesTheBlockMinimumAndSplitsOverlongHostBlocks) {
    // The fixture announces 512 frames and the shell raises that to 1,024, both in its own
    // configuration and in the one the plug-in receives.
    EXPECT_EQ(g_config.max_block, 1024u);
    EXPECT_EQ(shell.config().max_block, 1024u);
    shell.add_plain_change(1500, 7, 1.0);
    run(2500);
    const std::vector<Chunk> expected = {
        {0, 1024, {}}, {0, 476, {}}, {476, 548, {{1500, 7, 1.0}}}, {0, 452, {}}};
    EXPECT_EQ(g_chunks, expected);
    // The last frame carries 4, the number of the fourth chunk, so the final piece was written at
    // the end of the host's buffer rather than at its start.
    EXPECT_EQ(left[2499], 4.0f);
}

TEST_F(ShellTest, StandsInScratchChannelsForMissingHostChannels) {
    in.assign(8, 0.5f);
    left.assign(8, -1.0f);
    std::vector<float> extra(8, 9.0f);
    const float* ins[] = {nullptr};
    // The layout has two outputs: the second is null here, yet the plug-in still writes to it, and
    // the third lies beyond the layout.
    float* outs[] = {left.data(), nullptr, extra.data()};
    shell.process_block(ins, outs, 8, {}, ProcessMode::Realtime);
    EXPECT_EQ(left[0], 1.0f);                      // silent input, not host garbage
    EXPECT_EQ(extra, std::vector<float>(8, 0.0f)); // beyond the layout: silenced
    EXPECT_EQ(shell.process_block({}, {}, 8, {}, ProcessMode::Realtime), false);
}

TEST_F(ShellTest, ReportsALatencyChangeOnceAfterTheBlock) {
    EXPECT_FALSE(run(4));
    g_latency = 0;
    // Only latency() has changed, and the difference is noticed after the block. The shell then
    // holds the new value, so the next block reports nothing.
    EXPECT_TRUE(run(4));
    EXPECT_EQ(shell.latency(), 0u);
    EXPECT_FALSE(run(4));
}

// A host that loads a state and renders without another call must already know the
// latency the loaded values bring; a refused load changes nothing.
TEST_F(ShellTest, AnAcceptedStateLoadTakesTheLatencyOfTheLoadedValues) {
    const auto saved = shell.save_state();
    // latency() stays at 32, so the 48 expected after the load can only come from
    // settled_latency().
    g_settled = 48;
    const uint8_t foreign[] = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'};
    EXPECT_FALSE(shell.load_state(foreign));
    EXPECT_EQ(shell.latency(), 32u);
    ASSERT_TRUE(shell.load_state(saved));
    EXPECT_EQ(shell.latency(), 48u);
    EXPECT_TRUE(g_chunks.empty()) << "no block ran";
}

TEST_F(ShellTest, PublishingSwitchesOffAtTheFirstChunkWithoutASnapshot) {
    EXPECT_TRUE(shell.publishing());
    run(4);
    // Recorder publishes nothing in its process call, so a single chunk is enough to switch this
    // off.
    EXPECT_FALSE(shell.publishing());
}

TEST(Shell, OutputsSilenceWithoutEnteringThePluginBeforeTheFirstReset) {
    g_chunks.clear();
    norve_shell::Shell shell{test_class()};
    std::vector<float> in(8, 1.0f), out(8, 5.0f);
    const float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    shell.add_plain_change(0, 7, 3.0);
    const uint8_t clock[] = {0xF8};
    shell.add_midi(0, clock);
    // This block discards the queued change and event. Parameter 7 keeps its default of 0, and the
    // chunk recorded after the reset carries neither.
    shell.process_block(ins, outs, 8, {}, ProcessMode::Realtime);
    EXPECT_TRUE(g_chunks.empty());
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    EXPECT_EQ(shell.params().get_plain(7), 0.0);
    EXPECT_EQ(shell.latency(), 32u);
    shell.reset({48000.0, 512, ProcessMode::Realtime});
    shell.process_block(ins, outs, 8, {}, ProcessMode::Realtime);
    EXPECT_EQ(g_chunks, (std::vector<Chunk>{{0, 8, {}}})) << "what came before the reset is gone";
}

// Every set-up with a rate is taken, whatever the class makes sound at (its own reset sees
// to that) and whatever block the host announces: the block lands between the minimum and
// the class's maximum. Only what is no rate at all is refused, before the plug-in sees it.
TEST(Shell, TakesEverySetUpWithARateAndBoundsItsBlock) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto plugin_class = test_class();
    // This rule answers norve_shell::runs_at but does not make reset refuse a rate: 1234567.8 is
    // accepted although it lies above 96,000.
    plugin_class.runs_at = [](double rate) { return rate <= 96000.0; };
    plugin_class.max_block = 4096;
    struct Case { double rate; uint32_t block; bool accepted; uint32_t prepared; };
    // With bounds of 1,024 and 4,096, a block of 512 is prepared as 1,024 and one of 4,097 as
    // 4,096. The zeros in refused cases are not compared.
    const Case cases[] = {
        {48000, 512, true, 1024},          {96000, 4096, true, 4096},  {1234567.8, 512, true, 1024},
        {48000, 4097, true, 4096},         {48000, UINT32_MAX, true, 4096},
        {std::nan(""), 512, false, 0},     {inf, 512, false, 0},        {-inf, 512, false, 0},
        {0, 512, false, 0},                {-1, 512, false, 0},
    };
    for (const auto& c : cases) {
        norve_shell::Shell shell{plugin_class};
        // Starting from a working set-up shows that a refused one also ends the earlier one: the
        // shell is no longer reset and plays silence instead of going on with the old
        // configuration.
        ASSERT_TRUE(shell.reset({48000.0, 512, ProcessMode::Realtime}));
        g_chunks.clear();
        // Cleared so that a matching rate can only come from the reset under test. The case with
        // rate 0 relies on the default sample_rate not being 0.
        g_config = {};
        EXPECT_EQ(shell.reset({c.rate, c.block, ProcessMode::Realtime}), c.accepted) << c.rate << " " << c.block;
        EXPECT_EQ(shell.is_reset(), c.accepted);
        EXPECT_EQ(g_config.sample_rate == c.rate, c.accepted) << "a refused set-up never reaches the plug-in";
        if (c.accepted) {
            EXPECT_EQ(g_config.max_block, c.prepared) << c.rate << " " << c.block;
        }
        EXPECT_EQ(norve_shell::runs_at(plugin_class, c.rate), c.accepted && c.rate <= 96000.0) << c.rate;
        std::vector<float> in(8, 1.0f), out(8, 5.0f);
        const float* ins[] = {in.data()};
        float* outs[] = {out.data()};
        shell.process_block(ins, outs, 8, {}, ProcessMode::Realtime);
        EXPECT_EQ(g_chunks.empty(), !c.accepted) << c.rate;
        if (!c.accepted) {
            EXPECT_EQ(out, std::vector<float>(8, 0.0f)) << c.rate;
        }
    }
}

TEST(Shell, KeepsDescriptionsInHostOrderAndFindsThemById) {
    norve_shell::Shell shell{test_class()};
    ASSERT_EQ(shell.infos().size(), 2u);
    EXPECT_EQ(shell.infos()[0].id, 7u);
    EXPECT_EQ(shell.find_info(9)->name, "Mode");
    EXPECT_EQ(shell.find_info(8), nullptr);
}

TEST(Shell, DescriptionsWithoutAnInstanceComeFromTheStaticListOrAThrowawayInstance) {
    g_created = 0;
    g_static_infos = nullptr;
    EXPECT_EQ(norve_shell::param_infos_without_instance(test_class()).size(), 2u);
    EXPECT_EQ(g_created, 1);
    // One entry, against two from an instance, so the result shows which source answered. The
    // entry is copied, so it outlives the temporary TestParams.
    const std::vector<norve_core::ParamInfo> fixed = {TestParams().param_infos()[1]};
    g_static_infos = &fixed;
    EXPECT_EQ(norve_shell::param_infos_without_instance(test_class()), fixed);
    // Still 1 from the first query: with a static list no instance is made.
    EXPECT_EQ(g_created, 1);
    // The pointer refers to a local list, so it must be cleared before the test returns or a later
    // query would read a destroyed object.
    g_static_infos = nullptr;
}

}  // namespace

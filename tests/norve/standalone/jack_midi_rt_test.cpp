// The MIDI path of a JACK cycle on a checked audio thread, against a real server (the dummy
// driver) and JACK's own MIDI sequencer: the session's "midi in" port read in the cycle,
// the channel filter, the audio path handing the events to the shell and the shell handing
// them to the plug-in make no forbidden call (no allocation, lock, wait or system call) over
// a thousand cycles.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "norve/standalone/audio_path.hpp"
#include "norve/standalone/jack_session.hpp"
#include "rt_support/rt_check.hpp"
#include "support/bare_plugin.hpp"
#include "support/jack_server.hpp"

namespace {

using test_support::JackServer;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

// What reached the plug-in: every event, and those that are not the sequencer's notes.
std::atomic<uint64_t> g_heard{0};
std::atomic<uint64_t> g_strange{0};

class Counter final : public norve_shell::Plugin {
public:
    void reset(const norve_core::BufferConfig&) override {}
    uint32_t latency() const override { return 0; }
    void process(norve_core::AudioBuffers& b, const norve_core::ProcessContext& c) override {
        for (const auto& e : c.midi) {
            const bool note =
                e.size == 3 && (e.bytes[0] == 0x90 || e.bytes[0] == 0x80) && (e.bytes[1] == 60 || e.bytes[1] == 62);
            if (!note || e.offset < b.offset || e.offset >= b.offset + b.frames) g_strange.fetch_add(1);
        }
        g_heard.fetch_add(c.midi.size());
        std::fill(b.output(0), b.output(0) + b.frames, 0.0f);
    }
};

// The device callback inside the checker's audio-thread scope: everything the cycle does
// past the session's copy of the audio ports.
int checked_block(void* output, void* input, unsigned int frames, double time, unsigned int status, void* path) {
    rt_check::AudioThreadScope scope;
    return norve_standalone::audio_path_callback(output, input, frames, time, status, path);
}

TEST(StandaloneJackMidiRealTime, MidiEventsReachThePluginWithoutAForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    if (!JackServer::ready()) GTEST_SKIP() << "no JACK server could be started";
    // JACK's own sequencer, in a process of its own: a race checker in this one would take
    // the sequencer's writes and the session's reads of the port's shared memory for a race,
    // and its report would make calls of its own on the audio thread. Its notes, on channel 1,
    // loop every 128 frames, a cycle: note 60 on at frame 0 and off at 64, note 62 on at 32
    // and off at 96.
    test_support::TempFolder logs;
    const pid_t sequencer = test_support::spawn(
        {"/usr/bin/jack_midiseq", "keyboard", "128", "0", "60", "64", "32", "62", "64"}, logs / "out.txt",
        logs / "err.txt", true);
    ASSERT_GT(sequencer, 0);
    norve_shell::Shell shell(test_support::bare_plugin_class<Counter>());
    std::mutex plugin_lock;
    norve_standalone::AudioPath path(shell, plugin_lock);
    auto opened = norve_standalone::JackSession::open("Quorva Amp Pro");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<norve_standalone::JackSession>>(opened));
    auto& jack = *std::get<std::unique_ptr<norve_standalone::JackSession>>(opened);
    ASSERT_EQ(jack.open_ports(0, 1), std::nullopt);
    ASSERT_TRUE(shell.reset({double(jack.sample_rate()), jack.buffer_size(), norve_core::ProcessMode::Realtime}));
    shell.set_active(true);
    path.configure({0, 1});
    path.set_midi({&norve_standalone::JackSession::midi_callback, &jack});
    // The sequencer's port, once it is there (a generous deadline guards against a hang only).
    const auto sequencer_ready = [&] {
        const auto outputs = jack.midi_outputs();
        return std::find(outputs.begin(), outputs.end(), "keyboard:out") != outputs.end();
    };
    test_support::wait_until("the sequencer's port keyboard:out", sequencer_ready);
    ASSERT_EQ(jack.open_midi_input("keyboard:out", 1), std::nullopt);

    rt_check::reset();
    jack.run(checked_block, &path);
    // Four events a cycle: a thousand cycles take a few seconds.
    test_support::wait_until("4000 MIDI events through the process callback", [] { return g_heard.load() >= 4000; });
    jack.halt();
    ::kill(sequencer, SIGTERM);
    test_support::wait_child(sequencer, "the sequencer to stop");
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::kind_name(rt_check::first_violation().kind) << " "
                                          << rt_check::first_violation().call;
    EXPECT_GE(g_heard.load(), 4000u);
    EXPECT_EQ(g_strange.load(), 0u);
}

}  // namespace

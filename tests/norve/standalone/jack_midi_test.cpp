// MIDI in the standalone program under JACK (a real server with the dummy driver): the MIDI
// input is a port of the run's one client, connected to the port the user names; the MIDI
// list comes through that client too; a name that is no MIDI output refuses the start, and
// a source that goes is told and connected again when it comes back; and the events reach the plug-in in the cycle they arrive in, at their frames,
// after the channel filter, also after the audio stream reopened. A watching client sees
// every client that registers, as jack_evmon would show it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <mutex>

#include "norve/standalone/jack_midi.hpp"
#include "support/bare_plugin.hpp"
#include "support/jack_clients.hpp"

namespace {

using namespace jack_clients;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

const std::string MIDI_IN = std::string(CLIENT) + ":midi in";

jack_client_t* open_client(const char* name) {
    jack_status_t status{};
    jack_client_t* c = jack_client_open(name, jack_options_t(JackNoStartServer | JackUseExactName), &status);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Every client that comes ("+name") or goes ("-name") while it watches, in the server's order.
class Watcher {
public:
    Watcher() : client_(open_client("watcher")) {
        jack_set_client_registration_callback(client_, &Watcher::seen, this);
        jack_activate(client_);
    }
    ~Watcher() { jack_client_close(client_); }

    // What it saw once `client` has gone, or by the deadline: the server tells every client
    // of a registration in order, so nothing that came before that client's end is still on
    // its way.
    std::vector<std::string> seen_until_gone(const std::string& client) const {
        test_support::wait_until("the client " + client + " to go", [&] { return contains("-" + client); },
                                 test_support::HANG_GUARD, 20ms);
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    static void seen(const char* name, int registered, void* self) {
        auto& w = *static_cast<Watcher*>(self);
        std::lock_guard lock(w.mutex_);
        w.seen_.push_back((registered ? "+" : "-") + std::string(name));
    }
    bool contains(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        return std::find(seen_.begin(), seen_.end(), entry) != seen_.end();
    }

    jack_client_t* client_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

std::vector<std::string> connections(jack_client_t* client, const std::string& port) {
    std::vector<std::string> out;
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    if (handle == nullptr) return out;
    if (const char** to = jack_port_get_all_connections(client, handle)) {
        for (const char** t = to; *t; ++t) out.emplace_back(*t);
        jack_free(to);
    }
    return out;
}

// The port's connections once they equal wanted, or as they are by the deadline: other
// clients see a change of the graph at the next cycle.
std::vector<std::string> connections_when(jack_client_t* client, const std::string& port,
                                          const std::vector<std::string>& wanted) {
    std::vector<std::string> seen;
    test_support::wait_until(fmt::format("{} to be connected to [{}]", port, fmt::join(wanted, ", ")), [&] {
        seen = connections(client, port);
        return seen == wanted;
    }, test_support::HANG_GUARD, 20ms);
    return seen;
}

// What a watcher sees of a run that opens the program's one client and nothing else.
std::vector<std::string> the_program_alone() { return {"+" + std::string(CLIENT), "-" + std::string(CLIENT)}; }

// MIDI ports beside the feeder's "keys" (a MIDI output): "pads" with a MIDI output and a MIDI
// input, and "pads2", whose name begins the other's, with a MIDI output.
struct MidiClients {
    Feeder feeder{{}, 0};
    jack_client_t* pads = open_client("pads");
    jack_client_t* pads2 = open_client("pads2");

    MidiClients() {
        jack_port_register(pads, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_port_register(pads, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_register(pads2, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (jack_client_t* c : {pads, pads2}) jack_activate(c);
    }
    ~MidiClients() {
        for (jack_client_t* c : {pads, pads2}) jack_client_close(c);
    }
};

TEST(StandaloneJackMidi, TheMidiInputIsAPortOfTheRunsOneClient) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    Watcher watcher;
    TempFolder home;
    {
        Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                               "--midi-input", "feeder:keys"});
        ASSERT_TRUE(program.started()) << program.err();
        EXPECT_EQ(connections_when(feeder.client(), MIDI_IN, {"feeder:keys"}), std::vector<std::string>{"feeder:keys"});
        EXPECT_EQ(program.err(), "");
        EXPECT_EQ(program.stop(), 0);
    }
    EXPECT_EQ(feeder.program_ports_when_gone(), std::vector<std::string>{}) << "ports left";
    EXPECT_EQ(watcher.seen_until_gone(CLIENT), the_program_alone());
}

// The list shows the other clients' MIDI outputs, in the server's order, and nothing else:
// no MIDI inputs, no audio ports; a client whose name begins the lister's is another client.
TEST(StandaloneJackMidi, TheMidiListComesThroughTheRunsOneClient) {
    REQUIRE_JACK();
    MidiClients clients;
    ASSERT_TRUE(clients.feeder.ok());
    Watcher watcher;
    TempFolder home;
    Program program(home, {"--list-midi", "--driver", "jack"});
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(program.out(), "MIDI inputs (jack):\n  feeder:keys\n  pads:out\n  pads2:out\n");
    EXPECT_EQ(watcher.seen_until_gone(CLIENT), the_program_alone());

    EXPECT_EQ(norve_standalone::list_jack_midi_outputs(clients.pads, "pads"),
              (std::vector<std::string>{"feeder:keys", "pads2:out"}));
}

// A MIDI input named for the run that is no other client's MIDI output refuses the start,
// as an audio device that is not there does; one remembered in standalone.cfg is told and
// the run goes on.
TEST(StandaloneJackMidi, AMidiInputThatIsNoMidiOutputRefusesTheStart) {
    REQUIRE_JACK();
    MidiClients clients;
    ASSERT_TRUE(clients.feeder.ok());
    // No such client; an audio port; a client, not a port; another client's MIDI input.
    for (const char* name : {"nobody:keys", "feeder:out", "feeder", "pads:in"}) {
        SCOPED_TRACE(name);
        TempFolder home;
        Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                               "--midi-input", name});
        EXPECT_EQ(program.wait(), 1);
        EXPECT_EQ(program.err(), fmt::format("norve: the MIDI input {} is not available\n", name));
        EXPECT_EQ(program.out(), "");
    }
    TempFolder home;
    norve_standalone::Options remembered;
    remembered.midi_input = "nobody:keys";
    ASSERT_EQ(norve_standalone::settings::save(
                  home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro/standalone.cfg", remembered),
              std::nullopt);
    Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false"});
    ASSERT_TRUE(program.started()) << program.err();
    EXPECT_EQ(program.err(), "norve: the MIDI input nobody:keys is not available\n");
    EXPECT_EQ(program.stop(), 0);
}

// A MIDI source that goes while the program runs (its program ends) is told on standard
// error, and "midi in" is connected to it again when it comes back, as a device would be.
TEST(StandaloneJackMidi, AMidiInputThatGoesIsToldAndConnectedAgainWhenItComesBack) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder logs;
    const auto sequencer = [&] {
        return spawn({"/usr/bin/jack_midiseq", "seq", "128", "0", "60", "64"}, logs / "seq.out", logs / "seq.err", true);
    };
    pid_t seq = sequencer();
    ASSERT_GT(seq, 0);
    const auto until_listed = [&] {
        for (int i = 0; i < 1500; ++i) {  // a guard against a hang only
            const char** ports = jack_get_ports(feeder.client(), "^seq:out$", nullptr, 0);
            const bool there = ports != nullptr;
            if (ports) jack_free(ports);
            if (there) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(until_listed());
    TempFolder home;
    Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                           "--midi-input", "seq:out"});
    ASSERT_TRUE(program.started()) << program.err();
    EXPECT_EQ(connections_when(feeder.client(), MIDI_IN, {"seq:out"}), std::vector<std::string>{"seq:out"});

    ::kill(seq, SIGTERM);
    test_support::wait_child(seq, "jack_midiseq to end");
    const std::string told = "norve: the MIDI input seq:out went away\n";
    test_support::wait_until("the program to tell the MIDI input went away", [&] { return program.err() == told; });
    EXPECT_EQ(program.err(), told);
    EXPECT_EQ(connections(feeder.client(), MIDI_IN), std::vector<std::string>{});

    seq = sequencer();
    ASSERT_GT(seq, 0);
    EXPECT_EQ(connections_when(feeder.client(), MIDI_IN, {"seq:out"}), std::vector<std::string>{"seq:out"});
    EXPECT_EQ(program.stop(), 0);
    EXPECT_EQ(program.err(), told) << "coming back is no problem";
    ::kill(seq, SIGTERM);
    test_support::wait_child(seq, "jack_midiseq to end");
}

// The test's plug-in object: it hears a marker (the first sample that is not zero) and
// every MIDI event, each at its frame counted from the marker.
struct Heard {
    int64_t frame;
    std::vector<uint8_t> bytes;
    bool operator==(const Heard&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << h.frame << ": " << fmt::format("{:02x}", fmt::join(h.bytes, " "));
}

struct Ears {
    std::mutex mutex;
    int64_t frames = 0;  // frames processed since the last clear
    std::optional<int64_t> marker;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> events;  // by frame since the last clear

    void clear() {
        std::lock_guard lock(mutex);
        frames = 0;
        marker.reset();
        events.clear();
    }
    // Once two cycles past the marker have been processed, or none by the deadline: what was
    // heard, from the marker.
    std::optional<std::vector<Heard>> heard_after_marker() {
        std::optional<std::vector<Heard>> out;
        test_support::wait_until("two cycles past the player's marker", [&] {
            std::lock_guard lock(mutex);
            if (!marker || frames < *marker + 256) return false;
            out.emplace();
            for (const auto& [frame, bytes] : events) out->push_back({frame - *marker, bytes});
            return true;
        }, test_support::HANG_GUARD, 20ms);
        return out;
    }
};
Ears& ears() {
    static Ears e;
    return e;
}

class Listener final : public norve_shell::Plugin {
public:
    void reset(const norve_core::BufferConfig&) override {}
    uint32_t latency() const override { return 0; }
    void process(norve_core::AudioBuffers& b, const norve_core::ProcessContext& c) override {
        Ears& e = ears();
        std::lock_guard lock(e.mutex);
        for (uint32_t i = 0; i < b.frames; ++i)
            if (!e.marker && b.input(0)[i] != 0.0f) e.marker = e.frames + i;
        for (const auto& event : c.midi)
            e.events.emplace_back(e.frames + (event.offset - b.offset),
                                  std::vector<uint8_t>(event.bytes.begin(), event.bytes.begin() + event.size));
        std::fill(b.output(0), b.output(0) + b.frames, 0.0f);
        e.frames += b.frames;
    }
};

// A keyboard with an audio output: in the cycle after arm() it plays a marker at its first
// frame and the armed MIDI events at their frames in that cycle; silence and no events in
// every other cycle.
class Player {
public:
    struct Event {
        uint32_t frame;
        std::vector<uint8_t> bytes;
    };
    Player() : client_(open_client("player")) {
        audio_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        keys_ = jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Player::process, this);
        norve_standalone::handed_to_jack();
        jack_activate(client_);
    }
    ~Player() { jack_client_close(client_); }
    jack_client_t* client() const { return client_; }
    // Once the cycle of the last arm() has played (it has, when its marker was heard).
    void arm(std::vector<Event> events) {
        test_support::wait_until("the player's last armed cycle to play",
                                 [&] { return !armed_.load(std::memory_order_acquire); }, test_support::HANG_GUARD, 1ms);
        events_ = std::move(events);
        armed_.store(true, std::memory_order_release);
    }

private:
    static int process(jack_nframes_t frames, void* self) {
        norve_standalone::as_jack_callback([&] { play(frames, *static_cast<Player*>(self)); });
        return 0;
    }
    static void play(jack_nframes_t frames, Player& p) {
        auto* audio = static_cast<float*>(jack_port_get_buffer(p.audio_, frames));
        void* keys = jack_port_get_buffer(p.keys_, frames);
        std::fill(audio, audio + frames, 0.0f);
        jack_midi_clear_buffer(keys);
        if (p.armed_.load(std::memory_order_acquire)) {
            audio[0] = 1.0f;
            for (const auto& e : p.events_) jack_midi_event_write(keys, e.frame, e.bytes.data(), e.bytes.size());
            p.armed_.store(false, std::memory_order_release);
        }
    }
    jack_client_t* client_;
    jack_port_t* audio_ = nullptr;
    jack_port_t* keys_ = nullptr;
    std::vector<Event> events_;
    std::atomic<bool> armed_{false};
};

TEST(StandaloneJackMidi, EventsReachThePluginInTheirCycleAtTheirFramesAfterTheChannelFilter) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);  // the output
    ASSERT_TRUE(feeder.ok());
    Player player;
    std::ostringstream err;
    norve_shell::Shell shell(test_support::bare_plugin_class<Listener>());
    auto opened = norve_standalone::JackSession::open(CLIENT);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<norve_standalone::JackSession>>(opened));
    auto& jack = *std::get<std::unique_ptr<norve_standalone::JackSession>>(opened);
    norve_standalone::Options options;
    options.output = "feeder";
    options.input = "player";
    auto started = norve_standalone::DeviceState::start(
        shell, &jack, {CLIENT, norve_standalone::Driver::Jack, options, {}, std::nullopt, true}, err);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<norve_standalone::DeviceState>>(started)) << err.str();
    auto& state = *std::get<std::unique_ptr<norve_standalone::DeviceState>>(started);

    // Note on and off on channel 1 (0x90, 0x80) and 2 (0x91, 0x81), a pitch bend on 2 and
    // a clock, which belongs to every channel; in the order a keyboard sends them.
    const std::vector<Player::Event> sent = {{0, {0x90, 60, 100}}, {5, {0x91, 62, 90}}, {64, {0xF8}},
                                             {64, {0xE1, 0, 70}},  {100, {0x80, 60, 0}}, {127, {0x81, 62, 0}}};
    std::vector<Heard> every, second;
    for (const auto& e : sent) {
        every.push_back({e.frame, e.bytes});
        if (e.bytes[0] == 0xF8 || (e.bytes[0] & 0x0F) == 1) second.push_back({e.frame, e.bytes});
    }
    struct Case {
        const char* name;
        std::optional<uint32_t> channel;  // the input opened with it; none: left as it is
        bool reopen;                      // the audio stream reopens first
        const std::vector<Heard>& heard;
    };
    const Case cases[] = {
        {"every channel", 0, false, every},
        {"channel 2", 2, false, second},
        {"the stream reopened, the MIDI input untouched", std::nullopt, true, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.channel) {
            ASSERT_EQ(jack.open_midi_input("player:keys", *c.channel), std::nullopt);
        }
        if (c.reopen) {
            state.choose_input(std::nullopt);
            state.choose_input("player");
            ASSERT_TRUE(state.input_running()) << err.str();
        }
        const std::string inport = std::string(CLIENT) + ":inport 0";
        ASSERT_EQ(connections_when(player.client(), "player:out", {inport}), std::vector<std::string>{inport});
        ASSERT_EQ(connections_when(player.client(), MIDI_IN, {"player:keys"}), std::vector<std::string>{"player:keys"});
        ears().clear();
        player.arm(sent);
        const auto heard = ears().heard_after_marker();
        ASSERT_TRUE(heard) << "the marker never reached the plug-in";
        EXPECT_EQ(*heard, c.heard);
    }
    const auto own = feeder.program_ports();
    EXPECT_EQ(std::count(own.begin(), own.end(), MIDI_IN), 1) << fmt::format("{}", fmt::join(own, ", "));
    EXPECT_EQ(err.str(), "");
}

}  // namespace

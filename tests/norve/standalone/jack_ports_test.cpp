// The standalone program's devices under a real JACK server (the dummy driver at 48 kHz, 128
// frames) as JACK users see them: a port named in full is a device of one channel, a name
// typed for a run that matches nothing refuses the start, a device that goes away while
// the program plays is told and connected again when it comes back, a buffer the server
// changes is the one the program reports and plays with, and a second instance names
// itself as the server named its client.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include "support/jack_clients.hpp"

namespace {

using namespace jack_clients;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

using Wiring = std::map<std::string, std::vector<std::string>>;

// The program's ports with the one port each is connected to: inport i from inputs[i],
// outport i to outputs[i]; an empty name is a port connected to nothing.
Wiring wiring(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    Wiring out;
    const std::string own = std::string(CLIENT) + ":";
    for (const auto& [stem, peers] : {std::pair{"inport", &inputs}, std::pair{"outport", &outputs}}) {
        for (size_t i = 0; i < peers->size(); ++i) {
            auto& connected = out[fmt::format("{}{} {}", own, stem, i)];
            if (!(*peers)[i].empty()) connected.push_back((*peers)[i]);
        }
    }
    return out;
}

// Polls a condition until it holds or the deadline has passed (the test then fails saying
// what it waited for); whether it holds.
template <class Condition>
bool until(std::string_view what, const Condition& holds) {
    return test_support::wait_until(what, holds, test_support::HANG_GUARD, 20ms);
}

// Every way a run can be told its devices takes a port named in full as that one port: the
// program's single port on that side is connected to it alone.
TEST(StandaloneJackPorts, APortNamedInFullIsChosenAloneEveryWay) {
    REQUIRE_JACK();
    PrefixedClients clients;
    struct Case {
        std::optional<Way> way;  // none: chosen in the settings panel
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {Way::CommandLine, "quad:out_3", "sink:in_2"},
        {Way::Environment, "tone2:60_bpm", "sink2:in_1"},
        {Way::Remembered, "quad:out_1", "sink2:in_2"},
        {std::nullopt, "quad:out_4", "sink:in_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}: input {}, output {}", c.way ? way_name(*c.way) : "settings panel", c.input, c.output));
        const Wiring wanted = wiring({c.input}, {c.output});
        if (!c.way) {
            InProcessDevices devices("sink");
            ASSERT_TRUE(devices.state) << devices.err.str();
            norve_standalone::DeviceService& panel = *devices.state;
            panel.choose_output(c.output);
            panel.choose_input(c.input);
            EXPECT_EQ(panel.output(), c.output);
            EXPECT_EQ(panel.input(), c.input);
            EXPECT_EQ(panel.input_channels(), 1u);
            const auto connections = clients.program_connections_when(wanted);
            EXPECT_EQ(connections, wanted) << connections_text(connections);
            EXPECT_EQ(devices.err.str(), "");
            continue;
        }
        TempFolder home;
        const auto program = launch(home, *c.way, c.input, c.output);
        ASSERT_TRUE(program->started()) << program->err();
        EXPECT_NE(program->out().find(fmt::format("input {}, output {},", c.input, c.output)), std::string::npos)
            << program->out();
        const auto connections = clients.program_connections_when(wanted);
        EXPECT_EQ(connections, wanted) << connections_text(connections);
        EXPECT_EQ(program->err(), "");
        EXPECT_EQ(program->stop(), 0);
    }
}

// A device named for the run on the command line or in the environment is the one the
// user wants: when nothing matches it the start is refused with the reason, and no other
// device plays in its place. Only a remembered output that is gone gives way to the
// default one, with a warning.
TEST(StandaloneJackPorts, ANameTypedForTheRunThatMatchesNothingRefusesTheStart) {
    REQUIRE_JACK();
    PrefixedClients clients;
    struct Case {
        Way way;
        std::optional<std::string> input;
        std::optional<std::string> output;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {Way::CommandLine, std::nullopt, "nowhere", 1, "norve: the output device nowhere is not available\n"},
        {Way::Environment, std::nullopt, "sink:in_9", 1, "norve: the output device sink:in_9 is not available\n"},
        {Way::CommandLine, "nowhere", "sink", 1, "norve: the input device nowhere is not available\n"},
        // A playback port records nothing.
        {Way::Environment, "sink:in_1", "sink", 1, "norve: the input device sink:in_1 is not available\n"},
        {Way::Remembered, std::nullopt, "nowhere", 0, "norve: nowhere is not available; using system\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}: input {}, output {}", way_name(c.way), c.input.value_or("none"),
                                 c.output.value_or("none")));
        TempFolder home;
        const auto program = launch(home, c.way, c.input, c.output);
        if (c.status == 0) {
            ASSERT_TRUE(program->started()) << program->err();
            EXPECT_NE(program->out().find("output system,"), std::string::npos) << program->out();
            EXPECT_EQ(program->stop(), 0);
        } else {
            EXPECT_EQ(program->wait(), c.status) << program->out();
            EXPECT_EQ(program->out(), "");
        }
        EXPECT_EQ(program->err(), c.err);
    }
}

// A device the tests can unplug and plug back: a JACK client of that exact name with two
// ports it records ("out_1", "out_2") and two it plays ("in_1", "in_2"), and a cycle of its
// own, as a sound card's client has.
class Box {
public:
    explicit Box(std::string name) : name_(std::move(name)) { plug(); }
    ~Box() { unplug(); }
    bool plug() {
        jack_status_t status{};
        client_ = jack_client_open(name_.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
        if (client_ == nullptr) return false;
        for (const char* port : {"out_1", "out_2"})
            jack_port_register(client_, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        for (const char* port : {"in_1", "in_2"})
            jack_port_register(client_, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
        return jack_activate(client_) == 0;
    }
    void unplug() {
        if (client_ != nullptr) jack_client_close(client_);
        client_ = nullptr;
    }

private:
    std::string name_;
    jack_client_t* client_ = nullptr;
};

// While the program plays, a chosen device that goes away is told (on standard error and
// as the settings panel's problem) and reported missing, its side waits unconnected rather
// than playing elsewhere, and it is connected as before when it comes back.
TEST(StandaloneJackPorts, ADeviceThatGoesAwayIsToldAndConnectedAgainWhenItComesBack) {
    REQUIRE_JACK();
    PrefixedClients clients;
    using norve_standalone::DeviceProblem;
    struct Case {
        const char* what;
        std::optional<std::string> input;
        std::string output;
        bool input_goes, output_goes;
        Wiring playing;  // with the box there
        Wiring waiting;  // while it is away
        std::string line;
    };
    const Case cases[] = {
        {"an input client", "box", "sink", true, false, wiring({"box:out_1", "box:out_2"}, {"sink:in_1", "sink:in_2"}),
         wiring({"", ""}, {"sink:in_1", "sink:in_2"}), "the input device box went away"},
        {"an input port", "box:out_2", "sink2", true, false, wiring({"box:out_2"}, {"sink2:in_1", "sink2:in_2"}),
         wiring({""}, {"sink2:in_1", "sink2:in_2"}), "the input device box:out_2 went away"},
        // The default output (the server's own playback) does not take its place.
        {"an output client", "tone", "box", false, true, wiring({"tone:60_bpm"}, {"box:in_1", "box:in_2"}),
         wiring({"tone:60_bpm"}, {"", ""}), "the output device box went away"},
        {"an output port", std::nullopt, "box:in_2", false, true, wiring({}, {"box:in_2"}), wiring({}, {""}),
         "the output device box:in_2 went away"},
        // Both sides are told, whichever of the client's ports the server drops first.
        {"the input and output client", "box", "box", true, true,
         wiring({"box:out_1", "box:out_2"}, {"box:in_1", "box:in_2"}), wiring({"", ""}, {"", ""}),
         "the output and input device box went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box box("box");
        InProcessDevices devices(c.output, std::nullopt, c.input);
        ASSERT_TRUE(devices.state) << devices.err.str();
        norve_standalone::DeviceService& panel = *devices.state;
        EXPECT_EQ(clients.program_connections_when(c.playing), c.playing);

        box.unplug();
        const auto missing = [&] {
            return (!c.input_goes || panel.missing_input() == c.input) &&
                   (!c.output_goes || panel.missing_output() == c.output);
        };
        ASSERT_TRUE(until("the panel to show the devices that went missing", missing)) << devices.err.str();
        const auto problem = panel.problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(problem->kind, DeviceProblem::Kind::WentAway);
        EXPECT_EQ(panel.input(), c.input_goes ? std::nullopt : c.input);
        EXPECT_EQ(panel.input_running(), !c.input_goes && c.input);
        EXPECT_EQ(panel.output(), c.output_goes ? std::nullopt : std::optional(c.output));
        const auto waiting = clients.program_connections_when(c.waiting);
        EXPECT_EQ(waiting, c.waiting) << connections_text(waiting);
        // The last line tells every side that waits (a client's ports may go in two looks).
        EXPECT_TRUE(devices.err.str().ends_with("norve: " + c.line + "\n")) << devices.err.str();

        ASSERT_TRUE(box.plug());
        const auto running = [&] {
            return (!c.input_goes || panel.input() == c.input) && (!c.output_goes || panel.output() == c.output);
        };
        ASSERT_TRUE(until("the panel to run the devices again", running)) << devices.err.str();
        EXPECT_EQ(panel.missing_input(), std::nullopt);
        EXPECT_EQ(panel.missing_output(), std::nullopt);
        EXPECT_EQ(panel.problem(), problem) << "coming back is no problem";
        const auto playing = clients.program_connections_when(c.playing);
        EXPECT_EQ(playing, c.playing) << connections_text(playing);
    }
}

// A stand-in sound card for the program running in its own process: "tonecard" plays a
// tone of one period in 128 frames (so every buffer size starts its cycles on the tone's
// start) on "out" and listens on "in_1" to what comes back. It keeps no recording, only
// atomics: the frames heard and the loudest sample since the last reset, and whether any
// sample was not a number. Nothing else of this process touches what its cycle writes.
class ToneCard {
public:
    ToneCard() {
        for (size_t i = 0; i < tone_.size(); ++i) tone_[i] = 0.3f * float(std::sin(2.0 * M_PI * double(i) / 128.0));
        jack_status_t status{};
        client_ = jack_client_open("tonecard", jack_options_t(JackNoStartServer | JackUseExactName), &status);
        if (client_ == nullptr) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &ToneCard::process, this);
        jack_activate(client_);
    }
    ~ToneCard() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    jack_client_t* client() const { return client_; }
    void reset() {
        heard_ = 0;
        loudest_ = 0.0f;
    }
    uint64_t heard() const { return heard_; }
    float loudest() const { return loudest_; }
    bool all_finite() const { return !not_finite_; }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto& card = *static_cast<ToneCard*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(card.out_, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(card.in_, frames));
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = card.tone_[(card.phase_ + i) % card.tone_.size()];
            if (!std::isfinite(in[i])) card.not_finite_ = true;
            peak = std::max(peak, std::abs(in[i]));
        }
        card.phase_ = (card.phase_ + frames) % card.tone_.size();
        float seen = card.loudest_.load();
        while (peak > seen && !card.loudest_.compare_exchange_weak(seen, peak)) {
        }
        card.heard_ += frames;
        return 0;
    }

    std::array<float, 128> tone_{};
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    size_t phase_ = 0;  // the cycle's own
    std::atomic<uint64_t> heard_{0};
    std::atomic<float> loudest_{0.0f};
    std::atomic<bool> not_finite_{false};
};

// The server's buffer changed by another client while the program plays: the device state
// reports the new one, and the program plays on through cycles longer than the plug-in's
// block (which the path cuts into pieces) and as long as JACK's longest.
TEST(StandaloneJackPorts, ABufferTheServerChangesIsTheOneReportedAndPlayed) {
    REQUIRE_JACK();
    ToneCard card;
    ASSERT_NE(card.client(), nullptr);
    // Whatever happens below, the next test finds the server's own buffer.
    struct Restore {
        jack_client_t* client;
        ~Restore() { jack_set_buffer_size(client, 128); }
    } restore{card.client()};
    TempFolder home;
    Program program(home, {"--headless", "--driver", "jack", "--input", "tonecard", "--output", "tonecard"});
    ASSERT_TRUE(program.started()) << program.err();
    // The device state as it reports the buffer, here, playing into the server's own output.
    InProcessDevices devices("system");
    ASSERT_TRUE(devices.state) << devices.err.str();
    const auto& state = *devices.state;
    EXPECT_EQ(state.buffer(), 128u);
    for (const uint32_t frames : {4096u, 8192u, 128u}) {
        SCOPED_TRACE(frames);
        ASSERT_EQ(jack_set_buffer_size(card.client(), frames), 0);
        EXPECT_TRUE(until("the server's new buffer size", [&] { return state.buffer() == frames; })) << state.buffer();
        card.reset();
        // A second of cycles at the new size, past the plug-in's warm-up.
        EXPECT_TRUE(until("a second of cycles at the new size", [&] { return card.heard() >= RATE; })) << card.heard();
        EXPECT_GT(card.loudest(), 1e-3f) << "silent output";
    }
    EXPECT_TRUE(card.all_finite());
    EXPECT_EQ(devices.err.str(), "");
    EXPECT_EQ(program.stop(), 0) << program.err();
    EXPECT_EQ(program.err(), "");
}

// A second instance's client is named "-01" by the server, and its start line says so.
TEST(StandaloneJackPorts, TheStartLineNamesTheClientAsTheServerDoes) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder first_home, second_home;
    const std::vector<std::string> args = {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false"};
    Program first(first_home, args);
    ASSERT_TRUE(first.started()) << first.err();
    Program second(second_home, args);
    ASSERT_TRUE(second.started()) << second.err();
    EXPECT_TRUE(first.out().starts_with(fmt::format("{}: input off, output feeder,", CLIENT))) << first.out();
    EXPECT_TRUE(second.out().starts_with(fmt::format("{}-01: input off, output feeder,", CLIENT))) << second.out();
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(first.stop(), 0);
}

}  // namespace

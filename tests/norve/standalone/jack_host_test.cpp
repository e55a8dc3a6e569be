// The standalone program against a real JACK server (the dummy driver at 48 kHz, 128
// frames, under a private server name). A small test client stands in for the sound card:
// it plays a guitar recording into the program's input, records its output and drives
// the JACK transport. The program runs headless in a child process and is stopped the way
// a user's session stops it, with SIGTERM; the host also runs in this process, headless,
// where a test looks at the plug-in's start state through the program's set-up hook and
// ends the run with a signal to the run's own thread.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/ranges.h>

#include <map>

#include "lib.hpp"
#include "norve/core/plugin_state.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/standalone/device_state.hpp"
#include "norve/standalone/host.hpp"
#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/kept_state.hpp"
#include "norve/standalone/settings.hpp"
#include "params.hpp"
#include "presets/factory.hpp"
#include "presets/names.hpp"
#include "support/captured_log.hpp"
#include "support/held_quit_signals.hpp"
#include "support/jack_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "wav.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::JackServer;
using test_support::spawn;
using test_support::TempFolder;

constexpr uint32_t RATE = 48000;
constexpr const char* CLIENT = "Quorva Amp Pro";  // the program's JACK client

std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

// The stand-in sound card: "out" plays a looped signal into the program, "in_1" and
// "in_2" record what the program plays. Recording starts on a loop boundary, so runs with
// different settings line up sample for sample.
class Feeder {
public:
    explicit Feeder(std::vector<float> loop, size_t record_frames)
        : loop_(std::move(loop)), left_(record_frames), right_(record_frames) {
        jack_status_t status{};
        client_ = jack_client_open("feeder", JackNoStartServer, &status);
        if (!client_) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Feeder::process, this);
        jack_activate(client_);
    }
    ~Feeder() {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }

    // Records the next frames, starting at a loop boundary; waits until they are in.
    void record() {
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        recorded_ = 0;
        armed_ = true;
        while (recorded_.load() < left_.size()) std::this_thread::sleep_for(10ms);
    }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

    // The program's ports once none is left, or as they are when a generous deadline (a guard
    // against a hang only) has passed: the server publishes a change of its graph to other
    // clients at its next cycle.
    std::vector<std::string> program_ports_when_gone() const {
        auto seen = program_ports();
        for (int i = 0; i < 1500 && !seen.empty(); ++i) {
            std::this_thread::sleep_for(20ms);
            seen = program_ports();
        }
        return seen;
    }
    std::vector<std::string> program_ports() const {
        std::vector<std::string> out;
        if (const char** names = jack_get_ports(client_, (std::string("^") + CLIENT + ":").c_str(), nullptr, 0)) {
            for (const char** p = names; *p; ++p) out.emplace_back(*p);
            jack_free(names);
        }
        return out;
    }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto& f = *static_cast<Feeder*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(f.out_, frames));
        const auto* l = static_cast<const float*>(jack_port_get_buffer(f.in_[0], frames));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(f.in_[1], frames));
        // Recorded samples are placed by the server's frame clock, so a cycle this client
        // misses on a busy machine leaves a gap instead of pulling later samples early.
        const jack_nframes_t now = jack_last_frame_time(f.client_);
        if (f.armed_ && (f.loop_.empty() || f.position_ % f.loop_.size() == 0)) {
            f.armed_ = false;
            f.recording_ = true;
            f.start_frame_ = now;
        }
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = f.loop_.empty() ? 0.0f : f.loop_[f.position_++ % f.loop_.size()];
            const size_t at = size_t(now - f.start_frame_) + i;
            if (f.recording_ && at < f.left_.size()) {
                f.left_[at] = l[i];
                f.right_[at] = r[i];
                f.recorded_.store(at + 1, std::memory_order_release);
            }
        }
        return 0;
    }

    std::vector<float> loop_;
    std::vector<float> left_, right_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    size_t position_ = 0;
    jack_nframes_t start_frame_ = 0;
    std::atomic<bool> armed_{false};
    bool recording_ = false;
    std::atomic<size_t> recorded_{0};
};

// The program in a child process with its own home folder.
class Program {
public:
    Program(const TempFolder& home, std::vector<std::string> args) : home_(home) {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");  // every per-user file below this home
        args.insert(args.begin(), QUORVA_STANDALONE_PROGRAM);
        pid_ = spawn(args, home / "out.txt", home / "err.txt", true);
    }
    ~Program() {
        if (pid_ > 0) stop();
    }
    // Until the start line is printed (true) or the program ended (false); a minute, a
    // guard against a hang only: an address-sanitizer build starting on two busy cores was
    // seen to take more than ten seconds.
    bool started() {
        for (int i = 0; i < 1200; ++i) {
            if (out().find(" frames\n") != std::string::npos) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Runs to its end (a listing) and returns the exit status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        return wait();
    }
    void signal(int signal) const { ::kill(pid_, signal); }
    // The exit status once the program ended, polled until the deadline; none while it runs.
    std::optional<int> ended_within(std::chrono::milliseconds deadline) {
        for (auto waited = 0ms; waited < deadline; waited += 20ms) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    std::string out() const { return read_file(home_ / "out.txt"); }
    std::string err() const { return read_file(home_ / "err.txt"); }

private:
    const TempFolder& home_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// Two seconds of the humbucker recording, as the program's looped input.
std::vector<float> guitar_loop() {
    const fs::path file = fs::path(QUORVA_SOURCE_DIR) / "verification/audition/humbucker-plucks-strum-chord.wav";
    auto opened = wav::Reader::open(file.string());
    if (!std::holds_alternative<wav::Reader>(opened)) return {};
    auto& reader = std::get<wav::Reader>(opened);
    std::vector<int32_t> ints(size_t(reader.declared_samples()));
    size_t n = 0;
    while (n < ints.size()) {
        const auto got = reader.read_ints(std::span(ints).subspan(n));
        if (!std::holds_alternative<size_t>(got) || std::get<size_t>(got) == 0) break;
        n += std::get<size_t>(got);
    }
    const double scale = std::ldexp(1.0, -(reader.format().bits_per_sample - 1));
    const size_t channels = reader.format().channels;
    std::vector<float> loop;
    for (size_t frame = 8 * RATE; frame < 10 * RATE && frame * channels < n; ++frame)
        loop.push_back(float(ints[frame * channels] * scale));
    return loop;
}

double rms(const std::vector<float>& x) {
    double e = 0;
    for (const float v : x) e += double(v) * v;
    return std::sqrt(e / double(x.size()));
}

// The level of the first difference against the level: a rough brightness that a change
// of gain alone leaves as it is.
double brightness(const std::vector<float>& x) {
    double d = 0;
    for (size_t i = 1; i < x.size(); ++i) d += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return std::sqrt(d / double(x.size() - 1)) / rms(x);
}

struct Take {
    std::vector<float> left, right;
    std::string err;
    int status = -1;
    std::vector<std::string> ports_after;
};

// One headless run with the feeder as the program's input and output device, in a home of
// its own or the one given, ended by `quit`.
Take headless_take(std::vector<std::string> extra, const TempFolder* given_home = nullptr, int quit = SIGTERM) {
    TempFolder own_home;
    const TempFolder& home = given_home ? *given_home : own_home;
    const auto loop = guitar_loop();
    if (loop.size() != 2 * RATE) {
        ADD_FAILURE() << "the recording did not load";
        return {};
    }
    Feeder feeder(loop, 2 * loop.size());  // two loops
    EXPECT_TRUE(feeder.ok());
    std::vector<std::string> args = {"--headless", "--driver", "jack", "--input", "feeder", "--output", "feeder"};
    args.insert(args.end(), extra.begin(), extra.end());
    Program program(home, args);
    Take take;
    if (!program.started()) {
        ADD_FAILURE() << "did not start: " << program.err();
        return take;
    }
    std::this_thread::sleep_for(500ms);  // past the plug-in's warm-up and a first loop
    feeder.record();
    take.status = program.stop(quit);
    take.err = program.err();
    take.left = feeder.left();
    take.right = feeder.right();
    take.ports_after = feeder.program_ports();
    return take;
}

#define REQUIRE_JACK() \
    if (!JackServer::ready()) GTEST_SKIP() << "no JACK server could be started"

// Devices whose names begin one another's, as two tone generators and two sound cards
// would be: "tone" and "tone2" play one port each, "sink" and "sink2" take two each; and a
// four-channel interface, "quad".
//
// A client that came and went before them leaves free port numbers below theirs, which
// the server gives to the next ports registered: the program's own output ports then come
// first in the server's port list, ahead of every device here, as they do when the
// generators start after the program.
class PrefixedClients {
public:
    PrefixedClients() {
        jack_client_t* gap = open("gap");
        for (const char* port : {"a", "b"}) jack_port_register(gap, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_activate(gap);
        jack_client_t* quad = clients_.emplace_back(open("quad"));
        for (const char* port : {"out_1", "out_2", "out_3", "out_4"})
            jack_port_register(quad, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        for (const char* name : {"tone", "tone2"}) {
            jack_client_t* c = clients_.emplace_back(open(name));
            jack_port_register(c, "60_bpm", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        }
        for (const char* name : {"sink", "sink2"}) {
            jack_client_t* c = clients_.emplace_back(open(name));
            for (const char* port : {"in_1", "in_2"})
                jack_port_register(c, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        for (jack_client_t* c : clients_) {
            // A cycle of its own, as a real generator has: the test server runs every cycle
            // synchronously, and a client with none stalls the program it feeds.
            jack_set_process_callback(c, [](jack_nframes_t, void*) { return 0; }, nullptr);
            jack_activate(c);
        }
        jack_client_close(gap);
    }
    ~PrefixedClients() {
        for (jack_client_t* c : clients_) jack_client_close(c);
    }

    // Every port of the program with the ports it is connected to.
    std::map<std::string, std::vector<std::string>> program_connections() const {
        std::map<std::string, std::vector<std::string>> out;
        jack_client_t* c = clients_.front();
        const char** ports = jack_get_ports(c, (std::string("^") + CLIENT + ":").c_str(), nullptr, 0);
        for (const char** p = ports; p && *p; ++p) {
            auto& connected = out[*p];
            if (const char** to = jack_port_get_all_connections(c, jack_port_by_name(c, *p))) {
                for (const char** t = to; *t; ++t) connected.emplace_back(*t);
                jack_free(to);
            }
        }
        if (ports) jack_free(ports);
        return out;
    }

    // The program's connections once they equal wanted, or as they are when a generous
    // deadline (a guard against a hang only) has passed. The server publishes a change of its
    // graph to other clients at its next cycle, so a client reading right after a connection
    // was made can still see the graph from before it.
    std::map<std::string, std::vector<std::string>> program_connections_when(
        const std::map<std::string, std::vector<std::string>>& wanted) const {
        auto seen = program_connections();
        for (int i = 0; i < 1500 && seen != wanted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = program_connections();
        }
        return seen;
    }

    // What the program's ports must be connected to with that input and output chosen.
    static std::map<std::string, std::vector<std::string>> expected(std::optional<std::string> input, std::string output) {
        std::map<std::string, std::vector<std::string>> out;
        const std::string own = std::string(CLIENT) + ":";
        if (input == "quad") {
            for (int c = 0; c < 4; ++c) out[fmt::format("{}inport {}", own, c)] = {fmt::format("quad:out_{}", c + 1)};
        } else if (input) {
            out[own + "inport 0"] = {*input + ":60_bpm"};
        }
        out[own + "outport 0"] = {output + ":in_1"};
        out[own + "outport 1"] = {output + ":in_2"};
        return out;
    }

private:
    static jack_client_t* open(const char* name) {
        jack_status_t status{};
        jack_client_t* c = jack_client_open(name, jack_options_t(JackNoStartServer | JackUseExactName), &status);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    std::vector<jack_client_t*> clients_;
};

std::string connections_text(const std::map<std::string, std::vector<std::string>>& connections) {
    std::string out;
    for (const auto& [port, to] : connections) out += fmt::format("{} -> [{}]\n", port, fmt::join(to, ", "));
    return out;
}

TEST(StandaloneJack, ListDevicesShowsTheServersPorts) {
    REQUIRE_JACK();
    TempFolder home;
    Feeder feeder({}, 0);
    // With a JACK server running, JACK is the driver when none is named.
    for (const auto& args : {std::vector<std::string>{"--list-devices", "--driver", "jack"},
                             std::vector<std::string>{"--list-devices"}}) {
        Program program(home, args);
        EXPECT_EQ(program.wait(), 0) << program.err();
        const std::string out = program.out();
        for (const char* line : {"Audio devices (jack):\n", "  system: 2 in, 2 out", "    system:capture_1\n",
                                 "    system:playback_2\n", "  feeder: 1 in, 2 out", "    feeder:in_1\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    }

    Program midi(home, {"--list-midi", "--driver", "jack"});
    EXPECT_EQ(midi.wait(), 0) << midi.err();
    EXPECT_NE(midi.out().find("MIDI inputs (jack):\n  feeder:keys\n"), std::string::npos) << midi.out();
}

// Each client is listed with its own ports only: "tone" is not counted with "tone2".
TEST(StandaloneJack, ListDevicesCountsEachClientsOwnPorts) {
    REQUIRE_JACK();
    TempFolder home;
    PrefixedClients clients;
    Program program(home, {"--list-devices", "--driver", "jack"});
    EXPECT_EQ(program.wait(), 0) << program.err();
    const std::string out = program.out();
    for (const char* block : {"  quad: 4 in, 0 out, 48000 Hz\n    quad:out_1\n    quad:out_2\n    quad:out_3\n"
                              "    quad:out_4\n  ",
                              "  tone: 1 in, 0 out, 48000 Hz\n    tone:60_bpm\n  ",
                              "  tone2: 1 in, 0 out, 48000 Hz\n    tone2:60_bpm\n  ",
                              "  sink: 0 in, 2 out, 48000 Hz\n    sink:in_1\n    sink:in_2\n  ",
                              "  sink2: 0 in, 2 out, 48000 Hz\n    sink2:in_1\n    sink2:in_2\n"})
        EXPECT_NE(out.find(block), std::string::npos) << block << " in:\n" << out;
}

// However the devices are chosen at launch, the program's ports are connected to exactly
// the chosen clients' ports, never to a client whose name begins the same and never to
// its own; a remembered device that is gone is reported and nothing takes its place.
TEST(StandaloneJack, LaunchConnectsExactlyTheChosenClients) {
    REQUIRE_JACK();
    PrefixedClients clients;
    struct Case {
        const char* way;
        std::optional<std::string> input;  // as chosen
        std::string output;
    };
    const Case cases[] = {
        {"command line", "tone", "sink"},   {"command line", "tone2", "sink2"},
        {"environment", "tone", "sink2"},   {"environment", "tone2", "sink"},
        {"remembered", "tone", "sink"},     {"remembered", "tone2", "sink2"},
        {"remembered", "gone", "sink2"},  {"command line", "quad", "sink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}: input {}, output {}", c.way, c.input.value_or("none"), c.output));
        TempFolder home;
        std::vector<std::string> args = {"--headless", "--driver", "jack"};
        std::optional<std::string> input_env, output_env;
        const std::string way = c.way;
        if (way == "command line") {
            args.insert(args.end(), {"--input", *c.input, "--output", c.output});
        } else if (way == "environment") {
            input_env = c.input;
            output_env = c.output;
        } else {
            const fs::path cfg = home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro/standalone.cfg";
            norve_standalone::Options remembered;
            remembered.input = c.input;
            remembered.output = c.output;
            ASSERT_EQ(norve_standalone::settings::save(cfg, remembered), std::nullopt);
        }
        test_support::ScopedEnv input_variable("NORVE_STANDALONE_INPUT", input_env);
        test_support::ScopedEnv output_variable("NORVE_STANDALONE_OUTPUT", output_env);
        Program program(home, args);
        ASSERT_TRUE(program.started()) << program.err();
        const bool gone = c.input == "gone";
        const auto wanted = PrefixedClients::expected(gone ? std::nullopt : c.input, c.output);
        const auto connections = clients.program_connections_when(wanted);
        EXPECT_EQ(connections, wanted)
            << connections_text(connections);
        if (gone)
            EXPECT_NE(program.err().find("gone is not available, so the input is off"), std::string::npos) << program.err();
        else
            EXPECT_EQ(program.err(), "");
        EXPECT_EQ(program.stop(), 0);
    }
}

TEST(StandaloneJack, HeadlessRunPlaysStateAndPresetAndEndsCleanly) {
    REQUIRE_JACK();
    TempFolder files;
    const fs::path quieter = files / "quieter.state";
    {
        norve_shell::Shell shell(quorva_plugin_class());
        shell.params().set_plain(1, -12.0);  // Output
        test_support::write_bytes(quieter, shell.save_state());
    }
    const Take plain = headless_take({});
    const Take state = headless_take({"--state", quieter.string()});
    const Take preset = headless_take({"--preset", "HB/hi gain 1.norvepreset"});

    for (const Take* t : {&plain, &state, &preset}) {
        EXPECT_EQ(t->status, 0) << t->err;
        EXPECT_EQ(t->ports_after, std::vector<std::string>{}) << "ports left after SIGTERM";
        for (const float x : t->left) ASSERT_TRUE(std::isfinite(x));
        EXPECT_GT(rms(t->left), 1e-3) << "silent output";
    }
    const double db = 20.0 * std::log10(rms(state.left) / rms(plain.left));
    EXPECT_NEAR(db, -12.0, 0.5);
    // A change of gain keeps the brightness; the factory preset changes the sound itself.
    EXPECT_NEAR(brightness(state.left) / brightness(plain.left), 1.0, 0.02);
    const double level_change = std::abs(20.0 * std::log10(rms(preset.left) / rms(plain.left)));
    const double brightness_change = std::abs(brightness(preset.left) / brightness(plain.left) - 1.0);
    EXPECT_TRUE(level_change > 1.0 || brightness_change > 0.1) << level_change << " dB, " << brightness_change;
}

TEST(StandaloneJack, TransportStartRunsTheMetronomeAtTheGivenTempo) {
    REQUIRE_JACK();
    TempFolder home;
    Feeder feeder({}, 3 * RATE);  // silence in, three seconds recorded
    ASSERT_TRUE(feeder.ok());
    Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                           "--bpm", "150", "--sample-rate", "44100", "--midi-input", "feeder:keys"});
    ASSERT_TRUE(program.started()) << program.err();
    EXPECT_NE(program.out().find(", 48000 Hz, 128 frames\n"), std::string::npos) << program.out();
    EXPECT_NE(program.err().find("the JACK server runs at 48000 Hz; the sample rate 44100 Hz is not used"),
              std::string::npos)
        << program.err();
    EXPECT_EQ(program.err().find("MIDI"), std::string::npos) << program.err();
    std::this_thread::sleep_for(300ms);  // the program has seen the stopped transport
    jack_transport_start(feeder.client());
    feeder.record();
    jack_transport_stop(feeder.client());
    EXPECT_EQ(program.stop(), 0);

    // Click onsets: the first sample above a tenth of the peak after 50 ms below it.
    const auto& x = feeder.left();
    float peak = 0;
    for (const float v : x) peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 1e-3f) << "no clicks";
    std::vector<size_t> onsets;
    size_t quiet = 0;  // a click already sounding when the recording starts is no onset
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) > 0.1f * peak) {
            if (quiet > RATE / 20) onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_GE(onsets.size(), 5u);
    const double beat = 60.0 / 150.0 * RATE;  // 19,200 samples
    for (size_t i = 1; i < onsets.size(); ++i) EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), beat, 2.0) << i;
}

// The program's JACK session and device state as the host opens them, in this process,
// playing into `output`; the state is null (and err says why) when it did not start.
struct InProcessDevices {
    std::ostringstream err;  // before the state, which writes to it
    norve_shell::Shell shell{quorva_plugin_class()};
    std::unique_ptr<norve_standalone::JackSession> jack;
    std::unique_ptr<norve_standalone::DeviceState> state;

    explicit InProcessDevices(const std::string& output, std::optional<fs::path> cfg = std::nullopt) {
        auto opened = norve_standalone::JackSession::open(CLIENT);
        if (auto* line = std::get_if<std::string>(&opened)) {
            err << *line;
            return;
        }
        jack = std::move(std::get<std::unique_ptr<norve_standalone::JackSession>>(opened));
        norve_standalone::Options options;
        options.output = output;
        auto started = norve_standalone::DeviceState::start(
            shell, jack.get(), {CLIENT, norve_standalone::Driver::Jack, options, {}, std::move(cfg), true}, err);
        if (auto* done = std::get_if<std::unique_ptr<norve_standalone::DeviceState>>(&started)) state = std::move(*done);
    }
};

// The device operations a settings panel drives, in-process: choosing the input starts it
// and remembers it in standalone.cfg, the route is remembered too, and choosing no input
// stops it and forgets it.
TEST(StandaloneJack, ChoosingDevicesReopensTheStreamAndRemembersTheChoice) {
    REQUIRE_JACK();
    TempFolder folder;
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    const fs::path cfg = folder / "standalone.cfg";
    ASSERT_EQ(norve_standalone::DeviceState::current(), nullptr);
    ASSERT_EQ(norve_standalone::device_service(), nullptr);
    auto devices = std::make_unique<InProcessDevices>("feeder", cfg);
    std::ostringstream& err = devices->err;
    {
        ASSERT_TRUE(devices->state) << err.str();
        auto& state = *devices->state;
        EXPECT_EQ(norve_standalone::DeviceState::current(), &state);
        EXPECT_EQ(norve_standalone::device_service(), &state);
        EXPECT_FALSE(state.input_running());
        EXPECT_EQ(state.output(), "feeder");
        EXPECT_FALSE(fs::exists(cfg)) << "nothing chosen, nothing written";
        // The program's own ports, now playing into the feeder, are no input to choose:
        // they would feed the output back into the input.
        std::atomic<bool> probed{false};
        state.on_devices_probed([&] { probed = true; });
        state.refresh();
        for (int i = 0; i < 3000 && !probed; ++i) std::this_thread::sleep_for(10ms);
        state.on_devices_probed({});
        EXPECT_TRUE(probed.load());
        for (const auto& names : {state.input_names(), state.output_names()}) {
            const std::string listed = fmt::format("{}", fmt::join(names, ", "));
            EXPECT_NE(std::find(names.begin(), names.end(), "feeder"), names.end()) << listed;
            EXPECT_EQ(std::find(names.begin(), names.end(), CLIENT), names.end()) << listed;
        }

        state.choose_input("feeder");
        EXPECT_TRUE(state.input_running());
        EXPECT_EQ(state.input_channels(), 1u);
        EXPECT_EQ(feeder.program_ports().size(), 3u);  // one input, two outputs
        state.set_route(2);
        EXPECT_EQ(state.route().load(), 2u);
        EXPECT_EQ(norve_standalone::settings::load(cfg).options.input, "feeder");
        EXPECT_EQ(norve_standalone::settings::load(cfg).options.input_route, 2u);

        // A device that cannot open leaves the running one running, unremembered, and says why.
        state.choose_input("gone");
        EXPECT_EQ(state.input(), "feeder");
        EXPECT_EQ(feeder.program_ports().size(), 3u);
        EXPECT_EQ(norve_standalone::settings::load(cfg).options.input, "feeder");
        ASSERT_TRUE(state.problem());
        EXPECT_EQ(state.problem()->line, "the input device gone is not available");
        EXPECT_EQ(err.str(), "norve: the input device gone is not available\n");
        err.str("");

        state.choose_input(std::nullopt);
        EXPECT_FALSE(state.input_running());
        EXPECT_EQ(norve_standalone::settings::load(cfg).options.input, std::nullopt);
        EXPECT_EQ(feeder.program_ports().size(), 2u);
        EXPECT_EQ(err.str(), "");
    }
    devices.reset();
    EXPECT_EQ(norve_standalone::DeviceState::current(), nullptr);
    EXPECT_EQ(norve_standalone::device_service(), nullptr);
    EXPECT_EQ(feeder.program_ports(), std::vector<std::string>{});
}

// Where the host keeps the plug-in's state, below a home.
fs::path kept_file(const TempFolder& home) {
    return home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro" / norve_standalone::kept_state::FILE_NAME;
}

// A parameter's value in a kept state file; none when the file is no state of this plug-in.
std::optional<double> kept_value(const fs::path& file, uint32_t id) {
    if (!fs::exists(file)) return std::nullopt;
    const uint64_t hash = norve_core::plugin_state::shared_plugin_state_hash(quorva_plugin_class().descriptor.bundle_id);
    const auto state = norve_core::state_blob::deserialize_state(test_support::read_bytes(file), hash);
    if (!state) return std::nullopt;
    for (const auto& [i, v] : state->parameters)
        if (i == id) return v;
    return std::nullopt;
}

// The state of a plug-in whose Output is at `output` dB and whose preset key is `key`.
std::vector<uint8_t> state_with(double output, const std::string& key) {
    norve_shell::Shell shell(quorva_plugin_class());
    shell.params().set_plain(params::ids::OUTPUT, output);
    static_cast<params::ProParams&>(shell.params()).preset.set(key);
    return shell.save_state();
}

// The sound a run ends with is the one the next run starts with: a run given a quieter
// state and ended by SIGTERM leaves it kept, and the next plain run plays 12 dB below a
// fresh one.
TEST(StandaloneJack, TheSoundARunEndedWithComesBackAtTheNextStart) {
    REQUIRE_JACK();
    TempFolder files, home;
    const fs::path quieter = files / "quieter.state";
    test_support::write_bytes(quieter, state_with(-12.0, ""));
    const Take first = headless_take({"--state", quieter.string()}, &home, SIGTERM);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(kept_value(kept_file(home), params::ids::OUTPUT), -12.0);

    const Take fresh = headless_take({});
    const Take again = headless_take({}, &home, SIGINT);
    for (const Take* t : {&fresh, &again}) {
        EXPECT_EQ(t->status, 0) << t->err;
        EXPECT_GT(rms(t->left), 1e-3) << "silent output";
    }
    EXPECT_NEAR(20.0 * std::log10(rms(again.left) / rms(fresh.left)), -12.0, 0.5);
    EXPECT_EQ(again.err.find("plugin.state"), std::string::npos) << again.err;
}

std::vector<norve_standalone::EmbeddedPreset> factory_presets() {
    std::vector<norve_standalone::EmbeddedPreset> out;
    for (size_t i = 0; i < presets::FACTORY_COUNT; ++i) out.push_back({presets::FACTORY_PATHS[i], presets::factory_file(i)});
    return out;
}
constexpr norve_standalone::PresetKeyForms KEYS{presets::FACTORY_PREFIX, presets::USER_PREFIX, presets::INIT_KEY};

// The host in this process, headless, playing into the feeder, with the program's factory
// presets and log target. `started` sees the plug-in's parameter tree once its start state
// is loaded, on the run's own thread; the run then ends as soon as it has started (a
// SIGTERM sent to that thread waits, blocked, until the host listens for it).
struct InProcessRun {
    int status = -1;
    std::string err;
};
InProcessRun run_in_process(const TempFolder& home, std::vector<std::string> extra,
                            const std::function<void(params::ProParams&)>& started, bool end_at_once = true) {
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    norve_standalone::HostConfig config;
    config.application = CLIENT;
    config.plugin_class = &quorva_plugin_class();
    config.factory_presets = factory_presets();
    config.preset_keys = KEYS;
    config.log_target = "quorva_amp_pro::standalone";
    config.prepare = [&](norve_core::Params& tree, std::optional<double>) {
        started(static_cast<params::ProParams&>(tree));
        if (end_at_once) ::pthread_kill(::pthread_self(), SIGTERM);
    };
    std::vector<std::string> args = {"--headless", "--driver", "jack", "--output", "feeder"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    InProcessRun run;
    test_support::HeldQuitSignals held;
    run.status = norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, out, err);
    run.err = err.str();
    return run;
}

// What a run started with.
struct Start {
    double output = 0;
    std::string preset;
    bool operator==(const Start&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Start& s) { return o << s.output << " dB, \"" << s.preset << '"'; }

TEST(StandaloneJack, AStateOrPresetNamedAtStartWinsOverTheKeptState) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder files;
    const fs::path given = files / "given.state";
    test_support::write_bytes(given, state_with(-6.0, "user:given.norvepreset"));
    const std::vector<uint8_t> kept = state_with(-12.0, "user:kept.norvepreset");
    const double preset_output = [] {
        norve_shell::Shell shell(quorva_plugin_class());
        const auto factory = factory_presets();
        const auto blob = norve_standalone::preset_blob(shell, {factory, std::nullopt, KEYS}, "HB/hi gain 1.norvepreset");
        shell.load_state(std::get<std::vector<uint8_t>>(blob));
        return *shell.params().get_plain(params::ids::OUTPUT);
    }();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Start start;
    };
    const Case cases[] = {
        {"nothing named", {}, {-12.0, "user:kept.norvepreset"}},
        {"--state", {"--state", given.string()}, {-6.0, "user:given.norvepreset"}},
        {"--preset", {"--preset", "HB/hi gain 1.norvepreset"}, {preset_output, "factory:HB/hi gain 1.norvepreset"}},
    };
    for (const Case& c : cases) {
        TempFolder home;
        test_support::write_bytes(kept_file(home), kept);
        Start start;
        const InProcessRun run = run_in_process(home, c.args, [&](params::ProParams& tree) {
            start = {*tree.get_plain(params::ids::OUTPUT), tree.preset.get()};
        });
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(start, c.start) << c.name;
        // What the run ended with is kept for the next.
        EXPECT_EQ(kept_value(kept_file(home), params::ids::OUTPUT), c.start.output) << c.name;
    }
}

TEST(StandaloneJack, AnUnusableKeptStateIsMovedAsideWithAWarningAndTheRunStartsFromInit) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    auto& log = test_support::captured_log();
    const std::vector<uint8_t> good = state_with(-12.0, "user:kept.norvepreset");
    norve_shell::Shell shell(quorva_plugin_class());
    const auto values = shell.params().collect_values();
    const Start init{*shell.params().get_plain(params::ids::OUTPUT), ""};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"damaged", std::vector<uint8_t>(good.begin(), good.begin() + 200), "is damaged"},
        {"another plug-in's",
         norve_core::state_blob::serialize_state(shell.plugin_hash() ^ 1, values.ids, values.values, {}, {}),
         "holds the state of another plug-in"},
    };
    for (const Case& c : cases) {
        TempFolder home;
        const fs::path file = kept_file(home);
        test_support::write_bytes(file, c.bytes);
        log.take();
        Start start;
        const InProcessRun run = run_in_process(home, {}, [&](params::ProParams& tree) {
            start = {*tree.get_plain(params::ids::OUTPUT), tree.preset.get()};
        });
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(start, init) << c.name;
        const fs::path aside = file.string() + ".unusable";
        const std::string line = fmt::format("norve: {} {}; it is kept as {}, and the plug-in starts from its defaults",
                                             file.string(), c.problem, aside.string());
        const auto logged = log.take();
        EXPECT_NE(std::find(logged.begin(), logged.end(), "WARN quorva_amp_pro::standalone: " + line), logged.end())
            << c.name << ": " << fmt::format("{}", fmt::join(logged, "\n"));
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_EQ(test_support::read_bytes(aside), c.bytes) << c.name;
        EXPECT_EQ(kept_value(file, params::ids::OUTPUT), init.output) << c.name << ": Init is kept in its place";
    }
}

// Without quitting, headless: a few seconds after the start state differs from the kept
// file (here a --state, and no file yet) the file holds it, so a crash loses no more than
// those seconds. (How the wait follows a change is the keeper's own test; an edit kept while
// the program runs is the window test's.)
TEST(StandaloneJack, TheStateIsKeptAFewSecondsLaterWhileTheProgramRunsHeadless) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder home, files;
    const fs::path given = files / "given.state";
    test_support::write_bytes(given, state_with(-9.0, ""));
    const fs::path file = kept_file(home);
    bool kept = false;
    const pthread_t run_thread = ::pthread_self();
    test_support::HeldQuitSignals held;  // the user's SIGTERM may come after the run ended
    // Plays the user: waits (a generous deadline guards only against a hang) until the file
    // holds the state, then ends the run. It never touches the plug-in.
    std::thread user([&] {
        for (int i = 0; i < 6000 && !kept; ++i) {
            kept = kept_value(file, params::ids::OUTPUT) == -9.0;
            if (!kept) std::this_thread::sleep_for(10ms);
        }
        ::pthread_kill(run_thread, SIGTERM);
    });
    const InProcessRun run = run_in_process(home, {"--state", given.string()}, [](params::ProParams&) {}, false);
    user.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(kept) << "the state was never kept while the program ran";
}

// Choosing as the settings panel does, while the program runs: every choice reopens the
// stream, whose own output ports then come first in the server's port list, and the ports
// are still connected to exactly the chosen clients.
TEST(StandaloneJack, ChoosingInTheSettingsConnectsExactlyTheChosenClients) {
    REQUIRE_JACK();
    PrefixedClients clients;
    InProcessDevices devices("sink");
    ASSERT_TRUE(devices.state) << devices.err.str();
    norve_standalone::DeviceService& panel = *norve_standalone::device_service();
    const auto first = PrefixedClients::expected(std::nullopt, "sink");
    EXPECT_EQ(clients.program_connections_when(first), first);

    struct Step {
        std::optional<std::string> input;
        std::string output;
    };
    const Step steps[] = {{"tone", "sink"},  {"tone2", "sink"}, {"tone2", "sink2"},
                          {"tone", "sink2"}, {"quad", "sink"},  {std::nullopt, "sink"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(fmt::format("input {}, output {}", step.input.value_or("off"), step.output));
        if (panel.input() != step.input) panel.choose_input(step.input);
        if (panel.output() != step.output) panel.choose_output(step.output);
        EXPECT_EQ(panel.input(), step.input);
        EXPECT_EQ(panel.input_channels(), step.input == "quad" ? 4u : step.input ? 1u : 0u);
        const auto wanted = PrefixedClients::expected(step.input, step.output);
        const auto connections = clients.program_connections_when(wanted);
        EXPECT_EQ(connections, wanted) << connections_text(connections);
    }
    EXPECT_EQ(devices.err.str(), "");
}

// The settings panel's lists follow the server's clients: a client that starts after the
// device state (the panel's source) opened appears in them, and one that ends leaves them,
// without anyone asking for a new probe.
TEST(StandaloneJack, TheDeviceListsFollowClientsThatComeAndGo) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    InProcessDevices devices("feeder");
    ASSERT_TRUE(devices.state) << devices.err.str();
    const auto& state = *devices.state;
    const auto listed = [&] {
        const auto names = state.input_names();
        return std::find(names.begin(), names.end(), "late") != names.end();
    };
    // Polled with a generous deadline, a guard against a hang only.
    const auto until = [&](bool wanted) {
        for (int i = 0; i < 1500 && listed() != wanted; ++i) std::this_thread::sleep_for(20ms);
        return listed() == wanted;
    };
    ASSERT_FALSE(listed());
    jack_status_t status{};
    jack_client_t* late = jack_client_open("late", jack_options_t(JackNoStartServer | JackUseExactName), &status);
    ASSERT_NE(late, nullptr);
    jack_port_register(late, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_activate(late);
    EXPECT_TRUE(until(true)) << "a client started later never reached the list";
    jack_client_close(late);
    EXPECT_TRUE(until(false)) << "a client that ended stayed in the list";
    EXPECT_EQ(devices.err.str(), "");
}

// What --list-devices offers can be chosen: another instance of the program is a device
// like any other client, and a second instance takes it as its input.
TEST(StandaloneJack, AnotherInstanceIsListedAndCanBeChosen) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder first_home, list_home, second_home;
    Program first(first_home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false"});
    ASSERT_TRUE(first.started()) << first.err();
    Program list(list_home, {"--list-devices", "--driver", "jack"});
    EXPECT_EQ(list.wait(), 0) << list.err();
    EXPECT_NE(list.out().find(fmt::format("  {}: 2 in, 0 out", CLIENT)), std::string::npos) << list.out();
    Program second(second_home, {"--headless", "--driver", "jack", "--input", CLIENT, "--output", "feeder"});
    ASSERT_TRUE(second.started()) << second.err();
    EXPECT_NE(second.out().find(fmt::format("input {}, output feeder", CLIENT)), std::string::npos) << second.out();
    EXPECT_EQ(second.err(), "");
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(first.stop(), 0);
}

// Each way a session ends a run (Ctrl+C, a logout's SIGTERM, the terminal closing) ends it
// in order, with the sound it ended with kept for the next start.
TEST(StandaloneJack, EveryQuitSignalKeepsTheSound) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder files;
    const fs::path quieter = files / "quieter.state";
    test_support::write_bytes(quieter, state_with(-12.0, ""));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        TempFolder home;
        Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                               "--state", quieter.string()});
        ASSERT_TRUE(program.started()) << program.err();
        EXPECT_EQ(program.stop(signal), 0) << program.err();
        EXPECT_EQ(kept_value(kept_file(home), params::ids::OUTPUT), -12.0);
        EXPECT_EQ(feeder.program_ports_when_gone(), std::vector<std::string>{}) << "ports left";
    }
}

// Six instances started together and sent SIGINT together all end, each in order.
TEST(StandaloneJack, SixInstancesStartedTogetherAllEndOnASignal) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    std::vector<std::unique_ptr<TempFolder>> homes;
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < 6; ++i) {
        homes.push_back(std::make_unique<TempFolder>());
        programs.push_back(std::make_unique<Program>(
            *homes.back(), std::vector<std::string>{"--headless", "--driver", "jack", "--output", "feeder",
                                                    "--input-enabled", "false"}));
    }
    for (auto& p : programs) ASSERT_TRUE(p->started()) << p->err();
    for (auto& p : programs) p->signal(SIGINT);
    for (auto& p : programs) {
        // A generous deadline, a guard against a hang only: the run must end by itself.
        const auto status = p->ended_within(60s);
        ASSERT_TRUE(status) << "still running after SIGINT: " << p->err();
        EXPECT_EQ(*status, 0) << p->err();
    }
    EXPECT_EQ(feeder.program_ports_when_gone(), std::vector<std::string>{}) << "ports left";
}

}  // namespace

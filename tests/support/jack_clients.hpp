// The pieces the tests of the standalone program under JACK share: the stand-in sound card
// (Feeder), the program in a child process (Program) and in this process (run_in_process,
// InProcessDevices), clients whose names begin one another's (PrefixedClients), and the
// kept state's file and values. Every test program that includes this registers the
// JACK server of support/jack_server.hpp for its whole run.
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "lib.hpp"
#include "norve/core/plugin_state.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/standalone/device_state.hpp"
#include "norve/standalone/host.hpp"
#include "norve/standalone/jack_order.hpp"
#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/kept_state.hpp"
#include "params.hpp"
#include "presets/factory.hpp"
#include "presets/names.hpp"
#include "norve/standalone/settings.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/held_quit_signals.hpp"
#include "support/jack_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "wav.hpp"

namespace jack_clients {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::JackServer;
using test_support::spawn;
using test_support::TempFolder;

constexpr uint32_t RATE = 48000;
constexpr const char* CLIENT = "Quorva Amp Pro";  // the program's JACK client

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
        norve_standalone::handed_to_jack();
        jack_activate(client_);
    }
    ~Feeder() {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }

    // Records the next frames, starting at a loop boundary; waits until they are in.
    void record() {
        start_recording();
        wait_recorded(left_.size());
    }
    // Starts recording the next frames at a loop boundary, and returns at once.
    void start_recording() {
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        recorded_ = 0;
        armed_ = true;
    }
    // Until the first `frames` of the recording are in.
    void wait_recorded(size_t frames) const {
        test_support::wait_until(fmt::format("the first {} frames of the recording", frames),
                                 [&] { return recorded_.load() >= frames; });
    }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

    // The program's ports once none is left, or as they are at the deadline: the server
    // publishes a change of its graph to other clients at its next cycle.
    std::vector<std::string> program_ports_when_gone() const {
        std::vector<std::string> seen;
        test_support::wait_until("the program's ports to go", [&] {
            seen = program_ports();
            return seen.empty();
        }, test_support::HANG_GUARD, 20ms);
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
        norve_standalone::as_jack_callback([&] { feed(frames, *static_cast<Feeder*>(self)); });
        return 0;
    }
    static void feed(jack_nframes_t frames, Feeder& f) {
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
    // Until the start line is printed (true) or the program ended (false). (An
    // address-sanitizer build starting on two busy cores was seen to take more than ten
    // seconds.)
    bool started() {
        bool up = false;
        test_support::wait_until("the program's start line", [&] {
            up = out().find(" frames\n") != std::string::npos;
            int status = 0;
            if (!up && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return true;
            }
            return up;
        }, test_support::HANG_GUARD, 50ms);
        return up;
    }
    // Runs to its end (a listing) and returns the exit status as a shell reports it.
    int wait() {
        if (pid_ > 0) status_ = test_support::wait_child(pid_, "the program to end");
        pid_ = -1;
        return test_support::exit_code(status_);
    }
    int stop(int signal = SIGTERM) {
        if (pid_ > 0) ::kill(pid_, signal);
        return wait();
    }
    void signal(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    pid_t pid() const { return pid_; }
    // The exit status once the program ended by itself; none (and the test fails) when it
    // still runs at the deadline.
    std::optional<int> ended_within(std::chrono::milliseconds deadline) {
        const bool ended = test_support::wait_until("the program to end by itself", [&] {
            return ::waitpid(pid_, &status_, WNOHANG) == pid_;
        }, deadline, 20ms);
        if (!ended) return std::nullopt;
        pid_ = -1;
        return test_support::exit_code(status_);
    }
    std::string out() const { return read_file(home_ / "out.txt"); }
    std::string err() const { return read_file(home_ / "err.txt"); }

private:
    const TempFolder& home_;
    pid_t pid_ = -1;
    int status_ = -1;  // the wait status once the program ended
};

// Until the program blocks the quit signals: from then on a signal waits for the run to
// take it. (A signal before the program's own code runs is the system's to deliver.)
inline void until_quit_signals_wait(pid_t pid) {
    const uint64_t quit = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    test_support::wait_until("the program to block the quit signals", [&] {
        std::ifstream status(fmt::format("/proc/{}/status", pid));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & quit) == quit;
        return false;
    }, test_support::HANG_GUARD, 1ms);
}

// How a headless run under JACK is told its devices: on its command line, in its
// environment, or remembered in standalone.cfg below its home.
enum class Way { CommandLine, Environment, Remembered };
inline const char* way_name(Way way) {
    constexpr const char* names[] = {"command line", "environment", "remembered"};
    return names[static_cast<int>(way)];
}

// The program in a child process, headless under JACK, told its input and output (each
// when given) that way.
inline std::unique_ptr<Program> launch(const TempFolder& home, Way way, const std::optional<std::string>& input,
                                       const std::optional<std::string>& output) {
    std::vector<std::string> args = {"--headless", "--driver", "jack"};
    std::optional<std::string> input_env, output_env;
    if (way == Way::CommandLine) {
        for (const auto& [option, value] : {std::pair{"--input", input}, std::pair{"--output", output}})
            if (value) args.insert(args.end(), {option, *value});
    } else if (way == Way::Environment) {
        input_env = input;
        output_env = output;
    } else {
        const fs::path cfg = home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro/standalone.cfg";
        norve_standalone::Options remembered;
        remembered.input = input;
        remembered.output = output;
        EXPECT_EQ(norve_standalone::settings::save(cfg, remembered), std::nullopt);
    }
    // The child takes the environment as it is when it starts.
    test_support::ScopedEnv input_variable("NORVE_STANDALONE_INPUT", input_env);
    test_support::ScopedEnv output_variable("NORVE_STANDALONE_OUTPUT", output_env);
    return std::make_unique<Program>(home, args);
}

// Two seconds of the humbucker recording, as the program's looped input.
inline std::vector<float> guitar_loop() {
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

inline double rms(const std::vector<float>& x) {
    double e = 0;
    for (const float v : x) e += double(v) * v;
    return std::sqrt(e / double(x.size()));
}

// The level of the first difference against the level: a rough brightness that a change
// of gain alone leaves as it is.
inline double brightness(const std::vector<float>& x) {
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
inline Take headless_take(std::vector<std::string> extra, const TempFolder* given_home = nullptr, int quit = SIGTERM) {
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
    if (!test_support::JackServer::ready()) GTEST_SKIP() << "no JACK server could be started"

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

    // The program's connections once they equal wanted, or as they are at the deadline. The
    // server publishes a change of its graph to other clients at its next cycle, so a client
    // reading right after a connection was made can still see the graph from before it.
    std::map<std::string, std::vector<std::string>> program_connections_when(
        const std::map<std::string, std::vector<std::string>>& wanted) const;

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

inline std::string connections_text(const std::map<std::string, std::vector<std::string>>& connections) {
    std::string out;
    for (const auto& [port, to] : connections) out += fmt::format("{} -> [{}]\n", port, fmt::join(to, ", "));
    return out;
}

inline std::map<std::string, std::vector<std::string>> PrefixedClients::program_connections_when(
    const std::map<std::string, std::vector<std::string>>& wanted) const {
    std::map<std::string, std::vector<std::string>> seen;
    test_support::wait_until("the program's connections to be\n" + connections_text(wanted), [&] {
        seen = program_connections();
        return seen == wanted;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(20));
    return seen;
}

// The program's JACK session and device state as the host opens them, in this process,
// playing into `output` (and from `input`, when given); the state is null (and err says
// why) when it did not start.
struct InProcessDevices {
    std::ostringstream err;  // before the state, which writes to it
    norve_shell::Shell shell{quorva_plugin_class()};
    std::unique_ptr<norve_standalone::JackSession> jack;
    std::unique_ptr<norve_standalone::DeviceState> state;

    explicit InProcessDevices(const std::string& output, std::optional<fs::path> cfg = std::nullopt,
                              std::optional<std::string> input = std::nullopt) {
        auto opened = norve_standalone::JackSession::open(CLIENT);
        if (auto* line = std::get_if<std::string>(&opened)) {
            err << *line;
            return;
        }
        jack = std::move(std::get<std::unique_ptr<norve_standalone::JackSession>>(opened));
        norve_standalone::Options options;
        options.output = output;
        options.input = std::move(input);
        auto started = norve_standalone::DeviceState::start(
            shell, jack.get(), {CLIENT, norve_standalone::Driver::Jack, options, {}, std::move(cfg), true}, err);
        if (auto* done = std::get_if<std::unique_ptr<norve_standalone::DeviceState>>(&started)) state = std::move(*done);
    }
};

// Where the host keeps the plug-in's state, below a home.
inline fs::path kept_file(const TempFolder& home) {
    return home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro" / norve_standalone::kept_state::FILE_NAME;
}

// A parameter's value in a kept state file; none when the file is no state of this plug-in.
inline std::optional<double> kept_value(const fs::path& file, uint32_t id) {
    if (!fs::exists(file)) return std::nullopt;
    const uint64_t hash = norve_core::plugin_state::shared_plugin_state_hash(quorva_plugin_class().descriptor.bundle_id);
    const auto state = norve_core::state_blob::deserialize_state(test_support::read_bytes(file), hash);
    if (!state) return std::nullopt;
    for (const auto& [i, v] : state->parameters)
        if (i == id) return v;
    return std::nullopt;
}

// The state of a plug-in whose Output is at `output` dB and whose preset key is `key`.
inline std::vector<uint8_t> state_with(double output, const std::string& key) {
    norve_shell::Shell shell(quorva_plugin_class());
    shell.params().set_plain(params::ids::OUTPUT, output);
    static_cast<params::ProParams&>(shell.params()).preset.set(key);
    return shell.save_state();
}

inline std::vector<norve_standalone::EmbeddedPreset> factory_presets() {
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
inline std::ostream& operator<<(std::ostream& o, const Start& s) { return o << s.output << " dB, \"" << s.preset << '"'; }

}  // namespace jack_clients

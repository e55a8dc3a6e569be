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
#include <signal.h>
#include <string.h>

#include "norve/standalone/settings.hpp"
#include "support/captured_log.hpp"
#include "support/jack_clients.hpp"

namespace {

using namespace jack_clients;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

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
        Way way;
        std::optional<std::string> input;  // as chosen
        std::string output;
    };
    const Case cases[] = {
        {Way::CommandLine, "tone", "sink"},   {Way::CommandLine, "tone2", "sink2"},
        {Way::Environment, "tone", "sink2"},  {Way::Environment, "tone2", "sink"},
        {Way::Remembered, "tone", "sink"},    {Way::Remembered, "tone2", "sink2"},
        {Way::Remembered, "gone", "sink2"},   {Way::CommandLine, "quad", "sink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}: input {}, output {}", way_name(c.way), c.input.value_or("none"), c.output));
        TempFolder home;
        const auto program = launch(home, c.way, c.input, c.output);
        ASSERT_TRUE(program->started()) << program->err();
        const bool gone = c.input == "gone";
        const auto wanted = PrefixedClients::expected(gone ? std::nullopt : c.input, c.output);
        const auto connections = clients.program_connections_when(wanted);
        EXPECT_EQ(connections, wanted)
            << connections_text(connections);
        if (gone)
            EXPECT_NE(program->err().find("gone is not available, so the input is off"), std::string::npos) << program->err();
        else
            EXPECT_EQ(program->err(), "");
        EXPECT_EQ(program->stop(), 0);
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
        test_support::wait_until("the devices to be probed again", [&] { return probed.load(); });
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
    // Plays the user: waits until the file holds the state, then ends the run. It never
    // touches the plug-in.
    std::thread user([&] {
        kept = test_support::wait_until("the given state in the kept file",
                                        [&] { return kept_value(file, params::ids::OUTPUT) == -9.0; });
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
    const auto until = [&](bool wanted) {
        return test_support::wait_until(wanted ? "the client late in the input list" : "the client late to leave the input list",
                                        [&] { return listed() == wanted; }, test_support::HANG_GUARD, 20ms);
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
// in order, with the sound it ended with kept for the next start: once it plays, and at its
// very start (as soon as the program's own code runs) alike.
TEST(StandaloneJack, EveryQuitSignalKeepsTheSound) {
    REQUIRE_JACK();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    TempFolder files;
    const fs::path quieter = files / "quieter.state";
    test_support::write_bytes(quieter, state_with(-12.0, ""));
    const struct {
        int signal;
        bool at_start;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto [signal, at_start] : cases) {
        SCOPED_TRACE(fmt::format("{}{}", ::strsignal(signal), at_start ? " at the start" : ""));
        TempFolder home;
        Program program(home, {"--headless", "--driver", "jack", "--output", "feeder", "--input-enabled", "false",
                               "--state", quieter.string()});
        if (at_start) until_quit_signals_wait(program.pid());
        else ASSERT_TRUE(program.started()) << program.err();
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

// The standalone program in its window outlives the JACK server: in-process, against the
// test JACK server (stopped and started again here) and Xvfb. A server that stops leaves the
// window open, with the server's line in the footer and the meters at rest, and the program
// plays again through the next server, with the devices chosen before; a start with no
// server opens the window with the reason and plays once a server is there. The stand-in
// sound card (the feeder) plays a guitar into the program and records what comes back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <sstream>

#include "metronome.hpp"
#include "norve/standalone/device_service.hpp"
#include "support/jack_clients.hpp"
#include "support/x_display.hpp"
#include "ui/utility.hpp"
// Xlib last: its macros (None, Bool) collide with names in the headers above.
#include "support/standalone_window.hpp"

namespace {

using namespace jack_clients;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

using standalone_window::ask_to_close;
using standalone_window::editor_of;

bool mapped(Display* client, ::Window window) {
    XWindowAttributes a{};
    return XGetWindowAttributes(client, window, &a) != 0 && a.map_state == IsViewable;
}

bool meters_rest(const ui::ProUi& editor) {
    return std::all_of(editor.telemetry_copy.meters.begin(), editor.telemetry_copy.meters.end(),
                       [](float m) { return m == 0.0f; });
}

// The program's service says it plays from and to the feeder.
bool plays_through_feeder() {
    const auto* service = norve_standalone::device_service();
    return service && service->output() == "feeder" && service->input() == "feeder";
}

class StandaloneJackRestart : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X_DISPLAY();
        REQUIRE_JACK();
        ::setenv("LP_NUM_THREADS", "1", 1);
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        user = XOpenDisplay(nullptr);
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(loop.size(), 2 * RATE) << "the recording did not load";
        config.application = CLIENT;
        config.plugin_class = &quorva_plugin_class_with_editor();
        config.start_input_when_known = true;
        ::metronome::standalone().store(true);
    }
    void TearDown() override {
        ::metronome::standalone().store(false);
        feeder.reset();
        if (user != nullptr) XCloseDisplay(user);
        // The next test finds the server it started with.
        if (!server_runs) {
            test_support::ScopedEnv no_display("DISPLAY", std::nullopt);
            JackServer::start();
        }
    }

    // The server again and the feeder on it, playing.
    void start_server() {
        {
            // The server is started as a test's programs are, with no desktop to look for.
            test_support::ScopedEnv no_display("DISPLAY", std::nullopt);
            server_runs = JackServer::start();
        }
        ASSERT_TRUE(server_runs);
        feeder.emplace(loop, RATE);
        ASSERT_TRUE(feeder->ok());
    }
    void stop_server() {
        JackServer::stop();
        server_runs = false;
        feeder.reset();  // its client went with the server
    }
    // A second of what the program plays into the feeder.
    double level_played() {
        feeder->record();
        return rms(feeder->left());
    }
    // The program in its window, with `step` after every tick until it says it is done;
    // then the window is asked to close. The exit status.
    int run_until(const std::vector<std::string>& args, const std::function<bool(norve_editor::Host&, ui::ProUi&)>& step,
                  std::ostream& run_out, std::ostream& run_err) {
        bool done = false;
        config.window_ticked = [&](norve_editor::Host& host) {
            if (done) return;
            done = step(host, editor_of(host)) || std::chrono::steady_clock::now() > give_up;
            if (done) ask_to_close(user, host.window().id());
        };
        return norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, run_out, run_err);
    }

    TempFolder home;
    const std::vector<float> loop = guitar_loop();
    std::optional<Feeder> feeder;
    bool server_runs = true;
    Display* user = nullptr;
    norve_standalone::HostConfig config;
    std::ostringstream out, err;
    // A guard against a hang only: the run is closed when it passes.
    const std::chrono::steady_clock::time_point give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
};

// The server stops while the program plays in its window (a user restarting it to change
// its buffer): the window stays, the footer says the server stopped, the meters rest; once
// a server answers again the program's client is back with its ports connected to the
// devices chosen before, and the guitar sounds through it again.
TEST_F(StandaloneJackRestart, TheWindowOutlivesTheServerAndPlaysThroughTheNextOne) {
    feeder.emplace(loop, RATE);
    ASSERT_TRUE(feeder->ok());
    enum class Step { Playing, Stopped, Back, Told };
    struct Seen {
        Step step = Step::Playing;
        double before = 0, after = 0;
        std::optional<std::string> footer, footer_after;
        bool mapped_while_stopped = false;
        bool meters_rested = false;
    } seen;
    const auto step = [&](norve_editor::Host& host, ui::ProUi& editor) {
        switch (seen.step) {
        case Step::Playing:
            if (!plays_through_feeder()) return false;
            seen.before = level_played();
            stop_server();
            seen.step = Step::Stopped;
            return false;
        case Step::Stopped:
            if (!editor.status_text || !editor.status_text->starts_with("The JACK server has stopped")) return false;
            if (!meters_rest(editor)) return false;
            seen.footer = editor.status_text;
            seen.mapped_while_stopped = mapped(user, host.window().id());
            seen.meters_rested = true;
            start_server();
            seen.step = Step::Back;
            return false;
        case Step::Back:
            if (!plays_through_feeder()) return false;
            seen.after = level_played();
            seen.step = Step::Told;
            return false;
        case Step::Told:
            seen.footer_after = editor.status_text;
            return editor.status_text && editor.status_text->starts_with("Playing through");
        }
        return true;
    };
    EXPECT_EQ(run_until({"--driver", "jack", "--input", "feeder", "--output", "feeder"}, step, out, err), 0) << err.str();
    EXPECT_GT(seen.before, 1e-3) << "silent before the server stopped";
    ASSERT_TRUE(seen.footer) << "the server's stop was not told: " << err.str();
    EXPECT_TRUE(seen.footer->starts_with(ui::footer_status("The JACK server has stopped (the server said: ")))
        << *seen.footer;
    EXPECT_TRUE(seen.mapped_while_stopped) << "the window went";
    EXPECT_TRUE(seen.meters_rested);
    EXPECT_GT(seen.after, 1e-3) << "silent after the server came back: " << err.str();
    EXPECT_TRUE(err.str().starts_with("norve: the JACK server has stopped (the server said: ")) << err.str();
    EXPECT_TRUE(err.str().ends_with(")\nnorve: playing through the JACK server, as Quorva Amp Pro\n"))
        << err.str();
    EXPECT_EQ(seen.footer_after, ui::footer_status("Playing through the JACK server, as Quorva Amp Pro."));
}

// A start in the window with no JACK server (asked for by name, or none named on a machine
// without PulseAudio or a sound card): the window opens with the reason in the footer and an
// empty settings panel, and once a server starts the program plays through the devices it
// remembered, without a restart.
TEST_F(StandaloneJackRestart, AStartWithoutAServerWaitsInTheWindowAndPlaysOnceOneIsThere) {
    if (!norve_standalone::probe_devices(norve_standalone::Driver::Alsa, nullptr).empty())
        GTEST_SKIP() << "this machine has an ALSA card, which a start without a driver would play through";
    // No PulseAudio server where its clients look for one.
    TempFolder runtime;
    test_support::ScopedEnv runtime_folder("XDG_RUNTIME_DIR", runtime.path().string());
    test_support::ScopedEnv pulse("PULSE_SERVER", std::nullopt);
    struct Case {
        std::vector<std::string> args;
        std::string footer;
    };
    const Case cases[] = {
        {{"--driver", "jack"}, "No JACK server is running."},
        {{}, "No audio system has a device: no JACK or PulseAudio server runs, and ALSA has no sound card."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        TempFolder case_home;
        ::setenv("HOME", case_home.path().c_str(), 1);
        norve_standalone::Options remembered;
        remembered.input = "feeder";
        remembered.output = "feeder";
        ASSERT_EQ(norve_standalone::settings::save(
                      case_home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro/standalone.cfg",
                      remembered),
                  std::nullopt);
        stop_server();
        enum class Step { Waiting, Playing };
        struct Seen {
            Step step = Step::Waiting;
            std::optional<std::string> footer;
            bool panel_open = false;
            std::optional<std::vector<std::string>> outputs;
            double level = 0;
        } seen;
        const auto step = [&](norve_editor::Host&, ui::ProUi& editor) {
            if (seen.step == Step::Waiting) {
                if (!editor.devices || !editor.status_text) return false;
                seen.footer = editor.status_text;
                seen.panel_open = editor.settings_open;
                seen.outputs = norve_standalone::device_service()->output_names();
                start_server();
                seen.step = Step::Playing;
                return false;
            }
            if (!plays_through_feeder()) return false;
            seen.level = level_played();
            return true;
        };
        std::ostringstream case_out, case_err;
        EXPECT_EQ(run_until(c.args, step, case_out, case_err), 0) << case_err.str();
        EXPECT_EQ(seen.footer, ui::footer_status(c.footer)) << case_err.str();
        EXPECT_TRUE(seen.panel_open);
        EXPECT_EQ(seen.outputs, std::vector<std::string>{});
        EXPECT_GT(seen.level, 1e-3) << "silent once the server was there: " << case_err.str();
        EXPECT_EQ(case_out.str(), "") << "no start line before anything plays";
    }
}

// Without a window nothing waits: a start with no server fails as it always did.
TEST_F(StandaloneJackRestart, AHeadlessStartWithoutAServerFails) {
    stop_server();
    EXPECT_EQ(run_until({"--headless", "--driver", "jack"}, [](auto&, auto&) { return true; }, out, err), 1);
    EXPECT_EQ(err.str(), "norve: no JACK server is running\n");
}

}  // namespace

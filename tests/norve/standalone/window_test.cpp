// The standalone host in window mode, in-process, against the test JACK server and Xvfb:
// the product's editor runs in a top-level window from the host's poll loop. With no input
// named or saved the settings panel is open after the first tick; choosing the input the
// way the settings panel does starts it and remembers it in standalone.cfg, and the editor
// sees it; a tempo change writes metronome.cfg beside it; closing the window (as a window
// manager asks) ends the run with status 0 and every port gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "lib.hpp"
#include "metronome.hpp"
#include "metronome/settings.hpp"
#include "norve/editor/editor_app.hpp"
#include "norve/standalone/host.hpp"
#include "norve/standalone/settings.hpp"
#include "support/jack_server.hpp"
#include "support/x_display.hpp"
#include "ui.hpp"
// Xlib last: its macros (None, Bool) collide with names in the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using test_support::JackServer;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

// The stand-in sound card: a JACK client "card" with a capture port (the program's input
// device) and two playback ports (its output device), silent.
struct Card {
    jack_client_t* client = nullptr;
    Card() {
        jack_status_t status{};
        client = jack_client_open("card", JackNoStartServer, &status);
        if (client == nullptr) return;
        jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_activate(client);
    }
    ~Card() {
        if (client != nullptr) jack_client_close(client);
    }
    size_t program_ports() const {
        size_t n = 0;
        if (const char** names = jack_get_ports(client, "^Quorva Amp Pro:", nullptr, 0)) {
            while (names[n] != nullptr) ++n;
            jack_free(names);
        }
        return n;
    }
};

ui::ProUi& editor_of(norve_editor::Host& host) {
    auto& app = dynamic_cast<norve_editor::EditorApp<ui::UiMessage>&>(host.app());
    return dynamic_cast<ui::ProUi&>(app.editor());
}

// What a window manager sends when the user closes the window.
void ask_to_close(Display* client, ::Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(client, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(client, "WM_DELETE_WINDOW", False));
    XSendEvent(client, window, False, NoEventMask, &e);
    XFlush(client);
}

TEST(StandaloneWindow, SettingsFirstThenTheChosenInputRunsAndClosingEndsTheRun) {
    REQUIRE_X_DISPLAY();
    if (!JackServer::ready()) GTEST_SKIP() << "no JACK server could be started";
    ::setenv("LP_NUM_THREADS", "1", 1);
    test_support::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    Card card;
    ASSERT_NE(card.client, nullptr);
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(user, nullptr);

    ::metronome::standalone().store(true);
    norve_standalone::HostConfig config;
    config.application = "Quorva Amp Pro";
    config.plugin_class = &quorva_plugin_class_with_editor();
    config.start_input_when_known = true;

    const fs::path folder = home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro";
    struct Seen {
        int ticks = 0;
        bool settings_after_first = false;
        bool input_seen = false;
        std::optional<std::string> saved_input;
        bool metronome_saved = false;
        bool asked_to_close = false;
        size_t ports_while_running = 0;
    } seen;
    config.window_ticked = [&](norve_editor::Host& host) {
        ui::ProUi& editor = editor_of(host);
        if (++seen.ticks == 1) {
            seen.settings_after_first = editor.settings_open;
            // The editor finds the home folder in the user database, which a test cannot
            // move; the host follows HOME. Both point at the test's folder from here on.
            editor.services.home = home.path();
            // What the input picker sends.
            ui::devices::running::apply(ui::devices::action::Input{ui::devices::input::Device{ui::devices::Named{"card"}}});
            seen.saved_input = norve_standalone::settings::load(folder / "standalone.cfg").options.input;
            return;
        }
        if (!seen.input_seen && editor.devices && editor.devices->input == "card") {
            seen.input_seen = true;
            seen.ports_while_running = card.program_ports();
            norve_editor::ParamCache cache(editor.parameters);
            norve_editor::PluginContext context;
            editor.handle(ui::message::Metronome{ui::metronome::action::Tempo{5}}, cache, context);
            seen.metronome_saved = fs::exists(folder / "metronome.cfg");
        }
        if ((seen.input_seen || seen.ticks > 600) && !seen.asked_to_close) {
            seen.asked_to_close = true;
            ask_to_close(user, host.window().id());
        }
    };

    std::ostringstream out, err;
    const std::vector<std::string> args = {"--driver", "jack", "--output", "card"};
    const int status = norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, out, err);
    ::metronome::standalone().store(false);
    XCloseDisplay(user);

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(seen.settings_after_first) << "no input named or saved: the settings come first";
    EXPECT_EQ(seen.saved_input, "card");
    EXPECT_TRUE(seen.input_seen) << "the editor's snapshot shows the running input";
    EXPECT_EQ(seen.ports_while_running, 3u) << "one input and two outputs";
    EXPECT_TRUE(seen.metronome_saved) << "metronome.cfg beside standalone.cfg";
    EXPECT_EQ(::metronome::Settings::load(folder / "metronome.cfg").tempo, 125u);
    EXPECT_EQ(card.program_ports(), 0u) << "the ports went with the run";
    EXPECT_EQ(err.str().find("headless"), std::string::npos) << err.str();
}

}  // namespace

// The standalone host in window mode, in-process, against the test JACK server and Xvfb:
// the product's editor runs in a top-level window from the host's poll loop. With no input
// named or saved the settings panel is open after the first tick; choosing the input the
// way the settings panel does starts it and remembers it in standalone.cfg, and the editor
// sees it; a tempo change writes metronome.cfg beside it; closing the window (as a window
// manager asks) ends the run with status 0 and every port gone. An input that goes away
// while the window is open is told in the footer and runs again when it comes back. A sound made in the editor
// (a preset, edits, a pedal, an impulse response) is there again after a restart, with the
// header as it was, however the run was ended. A sound that cannot be kept is told in the
// footer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ir/wav_fixture.hpp"
#include "lib.hpp"
#include "metronome.hpp"
#include "metronome/settings.hpp"
#include "norve/core/plugin_state.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/editor/editor_app.hpp"
#include "norve/standalone/host.hpp"
#include "norve/standalone/kept_state.hpp"
#include "norve/standalone/settings.hpp"
#include "support/held_quit_signals.hpp"
#include "support/jack_server.hpp"
#include "support/x_display.hpp"
#include "ui.hpp"
#include "ui/preset_menu.hpp"
#include "ui/utility.hpp"
// Xlib last: its macros (None, Bool) collide with names in the headers above.
#include "support/standalone_window.hpp"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using test_support::JackServer;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

// The stand-in sound card: a JACK client "card" (or another name) with a capture port (the
// program's input device) and two playback ports (its output device), silent. It has a
// cycle of its own, as a sound card's client has: the test server runs its cycles
// synchronously, and there a client without one that is connected to the program takes
// the server most of a minute to close.
struct Card {
    jack_client_t* client = nullptr;
    explicit Card(const char* name = "card") {
        jack_status_t status{};
        client = jack_client_open(name, jack_options_t(JackNoStartServer | JackUseExactName), &status);
        if (client == nullptr) return;
        jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, [](jack_nframes_t, void*) { return 0; }, nullptr);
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

using standalone_window::ask_to_close;
using standalone_window::editor_of;

// A standalone run in a window: a private home, the stand-in card, a second client that
// plays the user, and the host's configuration with the product's editor.
class StandaloneWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X_DISPLAY();
        if (!JackServer::ready()) GTEST_SKIP() << "no JACK server could be started";
        ::setenv("LP_NUM_THREADS", "1", 1);
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");  // every per-user file below this home
        ASSERT_NE(card.client, nullptr);
        user = XOpenDisplay(nullptr);
        ASSERT_NE(user, nullptr);
        ::metronome::standalone().store(true);
        config.application = "Quorva Amp Pro";
        config.plugin_class = &quorva_plugin_class_with_editor();
    }
    void TearDown() override {
        ::metronome::standalone().store(false);
        if (user != nullptr) XCloseDisplay(user);
    }

    test_support::TempFolder home;
    Card card;
    Display* user = nullptr;
    norve_standalone::HostConfig config;
};

TEST_F(StandaloneWindow, SettingsFirstThenTheChosenInputRunsAndClosingEndsTheRun) {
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
            // The editor and the host follow the same HOME: both write below the test's.
            EXPECT_EQ(editor.services.data_folder, home / ".local/share");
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

// The input device unplugged while the program plays: the footer says it went away, the
// editor's device snapshot has it missing, and once it is plugged back it runs again
// without anyone choosing it.
TEST_F(StandaloneWindow, AnInputThatGoesAwayIsToldInTheFooterAndRunsAgainWhenItComesBack) {
    config.start_input_when_known = true;
    std::optional<Card> box(std::in_place, "box");
    ASSERT_NE(box->client, nullptr);
    enum class Step { Playing, Away, Back, Done };
    struct Seen {
        Step step = Step::Playing;
        std::string footer;
        std::optional<std::string> missing;
        bool back = false;
    } seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);  // a hang guard only
    config.window_ticked = [&](norve_editor::Host& host) {
        ui::ProUi& editor = editor_of(host);
        const auto running = [&] { return editor.devices ? editor.devices->input : std::nullopt; };
        switch (seen.step) {
        case Step::Playing:
            if (running() != "box") break;
            box.reset();
            seen.step = Step::Away;
            break;
        case Step::Away:
            if (!editor.status_text || !editor.status_text->starts_with("The input device box went away")) break;
            seen.footer = ui::footer_text(editor, norve_editor::ParamCache(editor.parameters));
            seen.missing = editor.devices->missing_input;
            box.emplace("box");
            seen.step = Step::Back;
            break;
        case Step::Back:
            if (running() != "box") break;
            seen.back = true;
            seen.step = Step::Done;
            ask_to_close(user, host.window().id());
            break;
        case Step::Done:
            return;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            seen.step = Step::Done;
            ask_to_close(user, host.window().id());
        }
    };
    std::ostringstream out, err;
    const std::vector<std::string> args = {"--driver", "jack", "--output", "card", "--input", "box"};
    EXPECT_EQ(norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, out, err), 0)
        << err.str();
    EXPECT_EQ(seen.footer, ui::footer_status("The input device box went away.")) << err.str();
    EXPECT_EQ(seen.missing, "box");
    EXPECT_TRUE(seen.back) << "the input did not run again when it came back";
    EXPECT_EQ(err.str(), "norve: the input device box went away\n");
}

// Keys from another client: Space starts and stops the metronome, and keys typed 5 ms apart
// into the tempo field all arrive, in order, while Space there is the field's.
TEST_F(StandaloneWindow, SpaceRunsTheMetronomeAndFastTypingSetsTheTempo) {
    enum class Step { Start, Started, Stopped, Typing, Done };
    struct Seen {
        Step step = Step::Start;
        int ticks = 0;
        bool started = false, stopped = false, space_typed_kept_running = false;
        std::optional<uint32_t> tempo;
    } seen;
    auto type = [&](::Window w, std::initializer_list<KeySym> keys) {
        for (KeySym k : keys) {
            x_test::send(user, w, x_test::key(user, w, KeyPress, k, 0), KeyPressMask);
            x_test::send(user, w, x_test::key(user, w, KeyRelease, k, 0), KeyReleaseMask);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    config.window_ticked = [&](norve_editor::Host& host) {
        ui::ProUi& editor = editor_of(host);
        ::metronome::Metronome& m = *editor.parameters->metronome;
        const ::Window w = host.window().id();
        ++seen.ticks;
        switch (seen.step) {
        case Step::Start:
            m.tempo.store(120);
            type(w, {XK_space});
            seen.step = Step::Started;
            break;
        case Step::Started:
            if (!m.running.load()) break;
            seen.started = true;
            type(w, {XK_space});
            seen.step = Step::Stopped;
            break;
        case Step::Stopped: {
            if (m.running.load()) break;
            seen.stopped = true;
            norve_editor::ParamCache cache(editor.parameters);
            norve_editor::PluginContext context;
            editor.handle(ui::message::Settings{false}, cache, context);
            editor.handle(ui::message::Metronome{ui::metronome::action::Panel{true}}, cache, context);
            editor.handle(ui::message::Metronome{ui::metronome::action::EditTempo{}}, cache, context);
            // An expose makes the next tick draw the panel with its field in a full frame.
            XEvent expose{};
            expose.xexpose.type = Expose;
            expose.xexpose.window = w;
            XSendEvent(user, w, False, ExposureMask, &expose);
            XFlush(user);
            seen.step = Step::Typing;
            break;
        }
        case Step::Typing:
            // Once a full frame drew the panel, its field is there to type into.
            if (dynamic_cast<norve_editor::EditorApp<ui::UiMessage>&>(host.app()).last_drawn() !=
                norve_editor::Drawn::Full)
                break;
            type(w, {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_1, XK_space, XK_4, XK_0, XK_Return});
            seen.step = Step::Done;
            break;
        case Step::Done:
            if (editor.tempo_draft && seen.ticks < 600) break;
            seen.space_typed_kept_running = !m.running.load();
            seen.tempo = m.tempo.load();
            ask_to_close(user, w);
            seen.ticks = 1 << 20;
            break;
        }
        if (seen.ticks > 600 && seen.ticks < (1 << 20)) {
            seen.ticks = 1 << 20;
            ask_to_close(user, w);
        }
    };

    std::ostringstream out, err;
    const std::vector<std::string> args = {"--driver", "jack", "--output", "card", "--input-enabled", "false"};
    const int status = norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, out, err);

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(seen.started) << "Space did not start the metronome";
    EXPECT_TRUE(seen.stopped) << "Space did not stop the metronome";
    EXPECT_TRUE(seen.space_typed_kept_running) << "Space in the tempo field started the metronome";
    EXPECT_EQ(seen.tempo, 140u) << "keys typed 5 ms apart were lost";
}

// The sound the editor shows: the header's preset label (name and edited mark), the values
// the edits below change and the left impulse-response file.
struct Sound {
    std::string header;
    std::string preset_key;
    std::vector<double> values;
    std::string ir_left;
    bool operator==(const Sound&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Sound& s) {
    o << '"' << s.header << "\" (" << s.preset_key << "), ir \"" << s.ir_left << "\", values";
    for (double v : s.values) o << ' ' << v;
    return o;
}

constexpr uint32_t EDITED[] = {params::ids::OUTPUT, params::ids::AMP + params::ids::MID,
                               params::ids::pedal_base(0) + params::ids::EFFECT,
                               params::ids::pedal_base(0) + params::ids::MODEL_STRIDE + params::ids::ENABLED};

Sound sound_of(const ui::ProUi& editor) {
    Sound s;
    const presets::Entry* shown = editor.preset_state.selected ? &*editor.preset_state.selected : nullptr;
    s.header = ui::preset_menu::field_label(shown ? shown->name : "", editor.preset_modified());
    s.preset_key = editor.parameters->preset.get();
    for (uint32_t id : EDITED) s.values.push_back(editor.parameters->get_plain(id).value_or(-1));
    s.ir_left = editor.parameters->ir_left.path();
    return s;
}

TEST_F(StandaloneWindow, AnEditedSoundIsThereAgainAfterARestartHoweverTheRunEnded) {
    const fs::path ir = home / "cab.wav";
    {
        wav_fixture::Spec spec;
        spec.tag = 3;
        spec.bits = 32;
        spec.channels = 1;
        spec.sample_rate = 48000;
        spec.data = wav_fixture::float_samples({1.0f, 0.5f, 0.25f, 0.125f});
        test_support::write_bytes(ir, wav_fixture::build(spec));
    }
    const fs::path kept = home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro" /
                          norve_standalone::kept_state::FILE_NAME;
    const uint64_t hash = norve_core::plugin_state::shared_plugin_state_hash(config.plugin_class->descriptor.bundle_id);
    // The kept file's Output, once it holds this plug-in's state.
    const auto kept_output = [&]() -> std::optional<double> {
        if (!fs::exists(kept)) return std::nullopt;
        const auto state = norve_core::state_blob::deserialize_state(test_support::read_bytes(kept), hash);
        if (!state) return std::nullopt;
        for (const auto& [id, value] : state->parameters)
            if (id == params::ids::OUTPUT) return value;
        return std::nullopt;
    };

    // How the user ends the first run, from inside one of its ticks.
    const auto close = [this](norve_editor::Host& host) { ask_to_close(user, host.window().id()); };
    const auto ctrl_q = [this](norve_editor::Host& host) {
        const ::Window w = host.window().id();
        x_test::send(user, w, x_test::key(user, w, KeyPress, XK_q, ControlMask), KeyPressMask);
        x_test::send(user, w, x_test::key(user, w, KeyRelease, XK_q, ControlMask), KeyReleaseMask);
    };
    const auto signal = [](int sig) {
        return [sig](norve_editor::Host&) { ::pthread_kill(::pthread_self(), sig); };
    };
    struct Case {
        const char* name;
        std::function<void(norve_editor::Host&)> quit;
        bool edit;                // edits over the preset, or the preset as it is
        bool kept_before_quitting;  // waits until the edit is kept while the program runs
    };
    const Case cases[] = {
        {"window closed", close, true, false},
        {"Ctrl+Q, preset unedited", ctrl_q, false, false},
        {"SIGTERM", signal(SIGTERM), true, false},
        {"SIGINT", signal(SIGINT), true, false},
        {"SIGHUP (the terminal closed)", signal(SIGHUP), true, false},
        {"window closed after the edit was kept", close, true, true},
    };
    const std::string key = std::string(presets::FACTORY_PREFIX) + "HB/hi gain 1.norvepreset";
    const std::vector<std::string> args = {"--driver", "jack", "--output", "card", "--input-enabled", "false"};
    const auto getenv = [](const char* name) { return std::getenv(name); };
    for (const Case& c : cases) {
        fs::remove(kept);
        test_support::HeldQuitSignals held;
        Sound before, after;
        bool quit_sent = false;
        int ticks = 0;
        config.window_ticked = [&](norve_editor::Host& host) {
            if (quit_sent) return;
            ui::ProUi& editor = editor_of(host);
            if (++ticks == 1) {
                // What the preset menu and the editor's controls send, through the framework's
                // bridge to the parameter tree.
                norve_editor::PluginContext context;
                context.bridge = std::make_shared<norve_editor::HostBridge>(editor.parameters.get(), nullptr, nullptr);
                norve_editor::ParamCache cache(editor.parameters);
                editor.handle(ui::message::Preset{ui::preset_action::Select{key}}, cache, context);
                if (c.edit) {
                    for (const auto& [id, value] : {std::pair{EDITED[0], -7.0}, {EDITED[1], 8.5}, {EDITED[2], 1.0}, {EDITED[3], 1.0}})
                        context.bridge->set_param(id, norve_core::normalize(params::info(id).range, value));
                    editor.parameters->select_ir(0, ir.string());
                }
                before = sound_of(editor);
            }
            const bool kept_now = !c.kept_before_quitting || kept_output() == before.values[0];
            if (kept_now || ticks > 3000) {  // about 50 s: a hang guard only
                c.quit(host);
                quit_sent = true;
            }
        };
        std::ostringstream out, err;
        EXPECT_EQ(norve_standalone::run(config, args, getenv, out, err), 0) << c.name << ": " << err.str();
        EXPECT_LE(ticks, 3000) << c.name << ": the edit was never kept while the program ran";

        config.window_ticked = [&](norve_editor::Host& host) {
            if (quit_sent) return;
            after = sound_of(editor_of(host));
            ask_to_close(user, host.window().id());
            quit_sent = true;
        };
        quit_sent = false;
        EXPECT_EQ(norve_standalone::run(config, args, getenv, out, err), 0) << c.name << ": " << err.str();
        EXPECT_EQ(after, before) << c.name;
        EXPECT_EQ(before.preset_key, key) << c.name;
        EXPECT_EQ(before.header, c.edit ? "hi gain 1 •" : "hi gain 1") << c.name;
        EXPECT_EQ(before.ir_left, c.edit ? ir.string() : "") << c.name;
    }
}

// A sound that cannot be kept is told in the window's footer, once however often the keeper
// tries again, and on standard error. The settings folder is blocked after the start (a
// read-only folder stops no root, and CI may run as root; a file where the folder should be
// stops everyone), then a knob is turned.
TEST_F(StandaloneWindow, ASoundThatCannotBeKeptIsToldInTheFooterOnce) {
    const fs::path folder = home / ".local/share/Application Support/Kestrune DSP/Quorva Amp Pro";
    const std::string notice = fmt::format("The sound could not be saved to {}: Not a directory.",
                                           (folder / norve_standalone::kept_state::FILE_NAME).string());
    // Once the notice showed, the keeper has tried again by the time this much more has passed.
    const auto retried = std::chrono::duration<double>(2 * norve_standalone::kept_state::SETTLE_SECONDS + 1.0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);  // a hang guard only
    struct Seen {
        bool blocked = false;
        int notices = 0;
        std::string footer;
        std::optional<std::chrono::steady_clock::time_point> told_at;
        bool asked_to_close = false;
    } seen;
    config.window_ticked = [&](norve_editor::Host& host) {
        if (seen.asked_to_close) return;
        ui::ProUi& editor = editor_of(host);
        if (!seen.blocked) {
            seen.blocked = true;
            fs::remove_all(folder);
            test_support::write_text(folder, "");
            editor.parameters->set_plain(params::ids::OUTPUT, -9.0);
            return;
        }
        if (editor.status_text && editor.status_text->starts_with("The sound could not be saved")) {
            ++seen.notices;
            seen.footer = ui::footer_text(editor, norve_editor::ParamCache(editor.parameters));
            seen.told_at = std::chrono::steady_clock::now();
            editor.status_text.reset();  // as the pointer passing over a control would
        }
        const auto now = std::chrono::steady_clock::now();
        if ((seen.told_at && now - *seen.told_at > retried) || now > give_up) {
            seen.asked_to_close = true;
            ask_to_close(user, host.window().id());
        }
    };
    std::ostringstream out, err;
    const std::vector<std::string> args = {"--driver", "jack", "--output", "card", "--input-enabled", "false"};
    EXPECT_EQ(norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, out, err), 0);

    EXPECT_EQ(seen.notices, 1) << err.str();
    EXPECT_EQ(seen.footer, ui::footer_status(notice));
    // Told on standard error while running, and again by the last try at the end.
    const std::string line =
        fmt::format("norve: the plug-in's state could not be kept in {}: Not a directory\n",
                    (folder / norve_standalone::kept_state::FILE_NAME).string());
    size_t lines = 0;
    for (size_t at = err.str().find(line); at != std::string::npos; at = err.str().find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << err.str();
}

}  // namespace

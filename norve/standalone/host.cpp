#include "norve/standalone/host.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "norve/log/log.hpp"
#include "norve/standalone/alsa_messages.hpp"
#include "norve/standalone/device_state.hpp"
#include "norve/standalone/devices.hpp"
#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/kept_state.hpp"
#include "norve/standalone/logged_lines.hpp"
#include "norve/standalone/midi.hpp"
#include "norve/standalone/settings.hpp"
#include "norve/standalone/window_loop.hpp"
#include "norve/utils/preset_store.hpp"
#include "norve/utils/user_folders.hpp"

namespace norve_standalone {

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed) are taken by
// sigwait on the main thread, so each ends the run in order, with the sound kept; every
// thread started after this inherits the mask, so no other thread is interrupted by them.
class QuitSignals {
public:
    QuitSignals() {
        sigemptyset(&set_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~QuitSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    const sigset_t& set() const { return set_; }
    // True when a quit signal arrived within the time (it is taken); false after the time.
    bool wait_for(double seconds) const {
        const auto whole = static_cast<time_t>(seconds);
        const timespec timeout{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
        return sigtimedwait(&set_, nullptr, &timeout) > 0;
    }
    // True when a quit signal is there within the time, left for the run's loop to take; any
    // thread (a signal sent to the process waits for whichever thread takes it).
    bool seen_within(std::chrono::milliseconds time) const {
        const auto end = std::chrono::steady_clock::now() + time;
        for (;;) {
            sigset_t pending;
            sigpending(&pending);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                if (sigismember(&pending, signal)) return true;
            const auto left = end - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, LOOK));
        }
    }

private:
    static constexpr auto LOOK = std::chrono::milliseconds(5);
    sigset_t set_{};
    sigset_t previous_{};
};

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Failure {
    std::string line;
};

void print_devices(std::ostream& out, Driver driver, const std::vector<Device>& devices) {
    out << fmt::format("Audio devices ({}):\n", driver_name(driver));
    for (const auto& d : devices) {
        out << fmt::format("  {}: {} in, {} out", d.name, d.inputs, d.outputs);
        if (d.preferred_rate) out << fmt::format(", {} Hz", d.preferred_rate);
        if (d.default_input) out << ", default input";
        if (d.default_output) out << ", default output";
        out << '\n';
        for (const auto* ports : {&d.input_ports, &d.output_ports})
            for (const auto& port : *ports) out << fmt::format("    {}\n", port);
    }
}

void print_bus_layouts(std::ostream& out, const norve_shell::PluginClass& plugin_class) {
    const auto& layouts = plugin_class.bus_layouts;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const auto& l = layouts[i];
        out << fmt::format("{}: {} ({} in) -> {} ({} out){}\n", i + 1, l.input_name, l.input_channels, l.output_name,
                           l.output_channels, i == 0 ? ", default" : "");
    }
}

// The editor in a top-level window until it closes or a quit signal arrives, with `ticked`
// after every tick; false (after a line on err) when there is no editor or no window can be
// opened, and the run goes on headless. The window closes before the device state
// withdraws its service.
bool run_window(const HostConfig& config, norve_shell::Shell& shell, DeviceState& devices, const sigset_t& quit,
                const std::function<void(norve_editor::Host&)>& ticked, std::ostream& err) {
    const norve_shell::PluginClass& plugin_class = *config.plugin_class;
    norve_editor::EditorSetup setup;
    if (plugin_class.editor != nullptr) setup = plugin_class.editor(shell.shared_params());
    if (setup.app == nullptr) {
        err << "norve: this plug-in has no editor; running headless until SIGINT, SIGTERM or SIGHUP\n";
        return false;
    }
    norve_editor::HostOptions options;
    options.title = config.application;
    options.gpu_failure_message = setup.gpu_failure_message;
    options.params = &shell.params();
    auto opened = WindowLoop::open(std::move(setup.app), std::move(options), quit);
    if (auto* line = std::get_if<std::string>(&opened)) {
        err << fmt::format("norve: the editor window could not open: {}; running headless until SIGINT, SIGTERM or SIGHUP\n",
                           *line);
        return false;
    }
    auto& loop = *std::get<std::unique_ptr<WindowLoop>>(opened);
    devices.on_devices_probed([&loop] { loop.wake(); });
    loop.run(ticked);
    devices.on_devices_probed({});
    return true;
}

int run_checked(const HostConfig& config, std::span<const std::string> args, const Getenv& getenv, std::ostream& out,
                std::ostream& err) {
    const auto& plugin_class = *config.plugin_class;
    const auto command_line = parse_command_line(args);
    if (const auto* e = std::get_if<OptionError>(&command_line)) throw Failure{e->text};
    const auto environment = parse_environment(getenv);
    if (const auto* e = std::get_if<OptionError>(&environment)) throw Failure{e->text};
    const Options& cmd = std::get<Options>(command_line);
    const Options& env = std::get<Options>(environment);
    // Before anything that can take time: a quit signal from here on ends the run in order.
    QuitSignals quit;

    if (cmd.help.value_or(false) || env.help.value_or(false)) {
        out << help_text(config.application) << config.more_help;
        return 0;
    }
    if (cmd.version.value_or(false) || env.version.value_or(false)) {
        out << fmt::format("{} {}\n", config.application, plugin_class.descriptor.version);
        return 0;
    }

    namespace user_folders = norve_utils::user_folders;
    const auto data_folder = user_folders::data_folder(user_folders::Sources::from(getenv));
    const auto folder = settings::folder(data_folder, plugin_class.descriptor.vendor, config.application);
    settings::Loaded saved;
    if (folder) saved = settings::load(*folder / settings::FILE_NAME);
    if (saved.warning) err << *saved.warning << '\n';
    const Options* order[] = {&cmd, &env, &config.program_defaults, &saved.options};
    const Options o = merge(order);

    const size_t layouts = plugin_class.bus_layouts.size();
    if (o.bus_layout && *o.bus_layout > layouts)
        throw Failure{fmt::format("norve: --bus-layout takes a whole number from 1 to {}, not \"{}\"", layouts, *o.bus_layout)};
    if (o.list_bus_layouts.value_or(false)) {
        print_bus_layouts(out, plugin_class);
        return 0;
    }

    norve_shell::Shell shell(plugin_class);
    shell.set_layout(o.bus_layout.value_or(1) - 1);
    if (o.presets_dir)
        if (auto refusal = norve_utils::preset_store::user_root_refusal(*o.presets_dir)) throw Failure{"norve: " + *refusal};
    const PresetSources presets{config.factory_presets,
                                o.presets_dir ? std::optional<std::filesystem::path>(*o.presets_dir) : std::nullopt,
                                config.preset_keys};
    if (o.list_presets.value_or(false)) {
        for (const auto& p : list_presets(shell, presets)) out << fmt::format("{}\t{}\n", p.key, p.name);
        return 0;
    }
    // The sound the last run ended with, unless the command line or the environment names
    // a state or a preset; an unusable file is moved aside whether it would load or not, so
    // that this run never writes over it unread.
    const auto kept_file = folder ? std::optional(*folder / kept_state::FILE_NAME) : std::nullopt;
    kept_state::Found kept;
    if (kept_file) kept = kept_state::find(shell, *kept_file);
    if (kept.warning) err << *kept.warning << '\n';
    if (kept.blob && !o.state && !o.preset) {
        if (auto line = load_blob(shell, *kept.blob, kept_file->string())) err << *line << '\n';
    }
    if (o.state) {
        auto blob = state_file_blob(shell, *o.state);
        if (auto* line = std::get_if<std::string>(&blob)) throw Failure{*line};
        if (auto line = load_blob(shell, std::get<std::vector<uint8_t>>(blob), *o.state)) throw Failure{*line};
    }
    if (o.preset) {
        auto blob = preset_blob(shell, presets, *o.preset);
        if (auto* line = std::get_if<std::string>(&blob)) throw Failure{*line};
        if (auto line = load_blob(shell, std::get<std::vector<uint8_t>>(blob), *o.preset)) throw Failure{*line};
    }
    if (config.prepare) config.prepare(shell.params(), o.bpm);

    std::optional<kept_state::Keeper> keeper;
    if (kept_file && kept.writable)
        keeper.emplace([&shell] { return shell.save_state(); }, *kept_file, std::move(kept.blob), now_seconds());
    // A failed save is told on standard error and, while the window is open, in the editor:
    // the player would otherwise learn only at the next start that the edits are gone.
    const auto keep = [&](norve_editor::Host* window) {
        if (!keeper) return;
        auto failure = keeper->poll(now_seconds());
        if (!failure) return;
        err << failure->line << '\n';
        if (window != nullptr) window->notify(std::move(failure->notice));
    };
    const auto keep_at_end = [&] {
        if (!keeper) return;
        if (auto failure = keeper->flush()) err << failure->line << '\n';
    };

    log_alsa_messages(config.log_target);
    // Under JACK one client serves the whole run: the listings, the stream and its ports.
    // Without a driver named, JACK is the driver when the JACK library reaches a server. Its
    // every request watches the quit signals, on whichever thread it waits.
    std::unique_ptr<JackSession> jack;
    // A quit while the server was asked: the run ends as it would later, the signal taken.
    const auto quit_at_start = [&] {
        quit.wait_for(0);
        keep_at_end();
        return 0;
    };
    if (!o.driver || *o.driver == Driver::Jack) {
        auto opened = JackSession::open(config.application,
                                        [&quit](std::chrono::milliseconds time) { return quit.seen_within(time); });
        if (std::holds_alternative<QuitAsked>(opened)) return quit_at_start();
        if (auto* line = std::get_if<std::string>(&opened)) throw Failure{"norve: " + *line};
        if (auto* session = std::get_if<std::unique_ptr<JackSession>>(&opened)) jack = std::move(*session);
        else if (o.driver) throw Failure{fmt::format("norve: {}", NoServer::LINE)};
    }
    const Driver driver = jack ? Driver::Jack : o.driver.value_or(default_driver());
    if (o.list_midi.value_or(false)) {
        out << fmt::format("MIDI inputs ({}):\n", driver_name(driver));
        for (const auto& name : list_midi_inputs(driver, jack.get())) out << fmt::format("  {}\n", name);
        return 0;
    }
    if (o.list_devices.value_or(false)) {
        print_devices(out, driver, probe_devices(driver, jack.get()));
        return 0;
    }

    DeviceState::Setup setup{config.application, driver, o, saved.options,
                             folder ? std::optional(*folder / settings::FILE_NAME) : std::nullopt,
                             config.start_input_when_known, cmd.input || env.input, cmd.output || env.output};
    auto started = DeviceState::start(shell, jack.get(), std::move(setup), err);
    if (jack && jack->quit_asked()) return quit_at_start();
    if (auto* line = std::get_if<std::string>(&started)) throw Failure{"norve: " + *line};
    auto devices = std::move(std::get<std::unique_ptr<DeviceState>>(started));

    std::unique_ptr<MidiInput> midi;
    if (o.midi_input) {
        auto opened_midi = MidiInput::open(driver, jack.get(), config.application + " midi", *o.midi_input,
                                           o.midi_channel.value_or(0));
        if (auto* line = std::get_if<std::string>(&opened_midi)) {
            if (!(jack && jack->quit_asked())) err << "norve: " << *line << '\n';
        } else {
            midi = std::move(std::get<std::unique_ptr<MidiInput>>(opened_midi));
        }
    }

    // Under JACK the client's name as the server gave it ("-01" added for a second instance).
    out << fmt::format("{}: input {}, output {}, {} Hz, {} frames\n", jack ? jack->name() : config.application,
                       devices->input().value_or("off"),
                       devices->output().value_or("off"), devices->sample_rate(), devices->buffer())
        << std::flush;
    const auto ticked = [&](norve_editor::Host& host) {
        keep(&host);
        if (config.window_ticked) config.window_ticked(host);
    };
    if (o.headless.value_or(false) || !run_window(config, shell, *devices, quit.set(), ticked, err)) {
        while (!quit.wait_for(kept_state::CHECK_SECONDS)) keep(nullptr);
    }
    // However the run ended (window closed, Ctrl+Q, a signal, the JACK server gone): a request
    // that still waits for the server (a device change on the device-list thread) ends now.
    if (jack) jack->stop_waiting();
    keep_at_end();
    if (jack && jack->server_gone()) {
        devices->abandon();
        throw Failure{"norve: " + jack->gone_line()};
    }

    // In order: no more callbacks, then the devices and ports go, then MIDI and the
    // session client, then the plug-in. Under JACK the ports go with the session's client,
    // whose close waits only a moment for a busy server: nothing here waits on it longer.
    if (jack) devices->abandon();
    else devices->stop();
    devices.reset();
    midi.reset();
    jack.reset();
    shell.set_active(false);
    return 0;
}

}  // namespace

int run(const HostConfig& config, std::span<const std::string> args, const Getenv& getenv, std::ostream& out,
        std::ostream& err) {
    LoggedLines warnings(err, config.log_target);
    std::ostream logged(&warnings);
    try {
        return run_checked(config, args, getenv, out, config.log_target.empty() ? err : logged);
    } catch (const Failure& failure) {
        if (!config.log_target.empty()) NORVE_ERROR(config.log_target, "{}", failure.line);
        err << failure.line << '\n';
        return 1;
    }
}

int end_of_program(int status) {
    // A request whose answer came is out of the library a moment later.
    for (int i = 0; i < 100 && jack_requests_under_way(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!jack_requests_under_way()) return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace norve_standalone

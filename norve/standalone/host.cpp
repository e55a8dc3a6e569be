#include "norve/standalone/host.hpp"

#include <pthread.h>
#include <signal.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "norve/standalone/audio_path.hpp"
#include "norve/standalone/devices.hpp"
#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/midi.hpp"
#include "norve/standalone/settings.hpp"
#include "norve/standalone/stream.hpp"

namespace norve_standalone {

namespace {

// SIGINT and SIGTERM are taken by sigwait on the main thread; every thread started after
// this inherits the mask, so no other thread is interrupted by them.
class QuitSignals {
public:
    QuitSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~QuitSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    void wait() const {
        int signal = 0;
        while (sigwait(&set_, &signal) != 0) {
        }
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

struct Failure {
    std::string line;
};

std::optional<std::filesystem::path> home_folder(const Getenv& getenv) {
    const char* home = getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home);
}

void print_devices(std::ostream& out, Driver driver, const std::vector<Device>& devices, const JackSession* jack) {
    out << fmt::format("Audio devices ({}):\n", driver_name(driver));
    const auto ports = jack ? jack->ports() : std::vector<std::string>{};
    for (const auto& d : devices) {
        out << fmt::format("  {}: {} in, {} out", d.name, d.inputs, d.outputs);
        if (d.preferred_rate) out << fmt::format(", {} Hz", d.preferred_rate);
        if (d.default_input) out << ", default input";
        if (d.default_output) out << ", default output";
        out << '\n';
        for (const auto& port : ports)
            if (port.starts_with(d.name + ":")) out << fmt::format("    {}\n", port);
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

// What the devices resolve to at launch.
struct DeviceChoice {
    std::optional<std::string> input;           // runs when present
    std::optional<std::string> output;          // runs when present
    std::optional<std::string> missing_input;   // named or saved, not connected
    std::optional<std::string> missing_output;
    uint32_t input_channels = 0;
    uint32_t output_channels = 0;
};

DeviceChoice choose_devices(const Options& o, const std::vector<Device>& devices, bool start_input_when_known) {
    DeviceChoice c;
    if (o.output_enabled.value_or(OUTPUT_ENABLED_DEFAULT)) {
        const Device* d = o.output ? find_device(devices, *o.output, Direction::Output) : nullptr;
        if (o.output && !d) c.missing_output = o.output;
        if (!d) d = default_device(devices, Direction::Output);
        if (d) {
            c.output = d->name;
            c.output_channels = o.output_channels.value_or(std::min<uint32_t>(d->outputs, 2));
        }
    }
    const Device* named_input = o.input ? find_device(devices, *o.input, Direction::Input) : nullptr;
    if (o.input && !named_input) c.missing_input = o.input;
    const bool known = named_input != nullptr;
    const bool enabled = o.input_enabled.value_or(start_input_when_known ? known : INPUT_ENABLED_DEFAULT);
    if (enabled && !c.missing_input) {
        const Device* d = named_input ? named_input : default_device(devices, Direction::Input);
        if (d) {
            c.input = d->name;
            c.input_channels = o.input_channels.value_or(d->inputs);
        }
    }
    return c;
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

    if (cmd.help.value_or(false) || env.help.value_or(false)) {
        out << help_text(config.application);
        return 0;
    }
    if (cmd.version.value_or(false) || env.version.value_or(false)) {
        out << fmt::format("{} {}\n", config.application, plugin_class.descriptor.version);
        return 0;
    }

    const auto folder = settings::folder(home_folder(getenv), plugin_class.descriptor.vendor, config.application);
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

    QuitSignals quit;  // before the first thread of the plug-in or the drivers starts
    norve_shell::Shell shell(plugin_class);
    shell.set_layout(o.bus_layout.value_or(1) - 1);
    const PresetSources presets{config.factory_presets,
                                o.presets_dir ? std::optional<std::filesystem::path>(*o.presets_dir) : std::nullopt};
    if (o.list_presets.value_or(false)) {
        for (const auto& p : list_presets(shell, presets)) out << fmt::format("{}\t{}\n", p.key, p.name);
        return 0;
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

    const Driver driver = o.driver.value_or(default_driver());
    std::unique_ptr<JackSession> jack;
    if (driver == Driver::Jack) {
        jack = JackSession::open(config.application + " session");
        if (!jack) throw Failure{"norve: no JACK server is running"};
    }
    if (o.list_midi.value_or(false)) {
        out << fmt::format("MIDI inputs ({}):\n", driver_name(driver));
        for (const auto& name : list_midi_inputs(driver)) out << fmt::format("  {}\n", name);
        return 0;
    }
    DeviceList device_list(driver);
    if (o.list_devices.value_or(false)) {
        print_devices(out, driver, device_list.cached(), jack.get());
        return 0;
    }

    const DeviceChoice choice = choose_devices(o, device_list.cached(), config.start_input_when_known);
    if (choice.missing_output) err << fmt::format("norve: {} is not available; using {}\n", *choice.missing_output,
                                                  choice.output.value_or("no output"));
    if (choice.missing_input) err << fmt::format("norve: {} is not available, so the input is off\n", *choice.missing_input);

    StreamRequest request{driver, config.application, choice.output, choice.input, choice.output_channels,
                          choice.input_channels, o.sample_rate.value_or(48000), o.buffer.value_or(BUFFER_DEFAULT)};
    if (jack) {
        // The server runs every client at its own rate and buffer.
        const uint32_t rate = jack->sample_rate(), frames = jack->buffer_size();
        if (o.sample_rate && *o.sample_rate != rate)
            err << fmt::format("norve: the JACK server runs at {} Hz; the sample rate {} Hz is not used\n", rate, *o.sample_rate);
        if (o.buffer && *o.buffer != frames)
            err << fmt::format("norve: the JACK server runs with {} frames; the buffer of {} frames is not used\n", frames, *o.buffer);
        request.sample_rate = rate;
        request.buffer = frames;
    }

    const auto refused = [&](uint32_t rate, uint32_t frames) {
        return Failure{fmt::format("norve: the plug-in cannot run at {} Hz with {} frames", rate, frames)};
    };
    if (!norve_shell::supports_setup(plugin_class, {double(request.sample_rate), request.buffer}))
        throw refused(request.sample_rate, request.buffer);

    std::mutex plugin_lock;
    AudioPath path(shell, plugin_lock);
    auto opened = Stream::open(request, path);
    if (auto* line = std::get_if<std::string>(&opened)) throw Failure{"norve: " + *line};
    auto stream = std::move(std::get<std::unique_ptr<Stream>>(opened));
    {
        std::lock_guard lock(plugin_lock);
        if (!shell.reset({double(stream->sample_rate()), stream->buffer(), norve_core::ProcessMode::Realtime}))
            throw refused(stream->sample_rate(), stream->buffer());
        shell.set_active(true);
        path.configure(stream->shape());
    }
    path.route.store(o.input_route.value_or(0));
    if (jack) path.set_transport({&JackSession::playing_callback, jack.get()});

    std::unique_ptr<MidiInput> midi;
    if (o.midi_input) {
        auto opened_midi = MidiInput::open(driver, config.application + " midi", *o.midi_input, o.midi_channel.value_or(0));
        if (auto* line = std::get_if<std::string>(&opened_midi)) err << "norve: " << *line << '\n';
        else midi = std::move(std::get<std::unique_ptr<MidiInput>>(opened_midi));
    }

    if (auto line = stream->start()) throw Failure{"norve: " + *line};
    out << fmt::format("{}: input {}, output {}, {} Hz, {} frames\n", config.application, choice.input.value_or("off"),
                       choice.output.value_or("off"), stream->sample_rate(), stream->buffer())
        << std::flush;
    if (!o.headless.value_or(false))
        err << "norve: this build has no editor window; running headless until SIGINT or SIGTERM\n";
    quit.wait();
    if (jack && jack->server_gone()) {
        stream->abandon();
        throw Failure{"norve: the JACK server has stopped"};
    }

    // In order: no more callbacks, then the devices and ports go, then MIDI and the
    // session client, then the plug-in.
    stream->stop();
    stream->close();
    midi.reset();
    jack.reset();
    shell.set_active(false);
    return 0;
}

}  // namespace

int run(const HostConfig& config, std::span<const std::string> args, const Getenv& getenv, std::ostream& out,
        std::ostream& err) {
    try {
        return run_checked(config, args, getenv, out, err);
    } catch (const Failure& failure) {
        err << failure.line << '\n';
        return 1;
    }
}

}  // namespace norve_standalone

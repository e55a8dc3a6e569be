#include "norve/standalone/device_state.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <ostream>

#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/settings.hpp"
#include "norve/standalone/stream.hpp"

namespace norve_standalone {

namespace {

std::atomic<DeviceState*>& current_state() {
    static std::atomic<DeviceState*> state{nullptr};
    return state;
}

std::vector<std::string> names_with(const std::vector<Device>& devices, Direction direction) {
    std::vector<std::string> out;
    for (const auto& d : devices)
        if ((direction == Direction::Input ? d.inputs : d.outputs) > 0) out.push_back(d.name);
    return out;
}

// One side of the devices, for what both sides do alike.
struct Side {
    Direction direction;
    std::string_view name;
    std::optional<std::string> DeviceChoice::*device;
    std::optional<std::string> DeviceChoice::*missing;
    uint32_t DeviceChoice::*channels;
    std::optional<std::string> Options::*option;
    uint32_t StreamShape::*ports;
    bool DeviceState::Setup::*named;
};
constexpr Side SIDES[] = {
    {Direction::Output, "output", &DeviceChoice::output, &DeviceChoice::missing_output, &DeviceChoice::output_channels,
     &Options::output, &StreamShape::device_outputs, &DeviceState::Setup::output_named},
    {Direction::Input, "input", &DeviceChoice::input, &DeviceChoice::missing_input, &DeviceChoice::input_channels,
     &Options::input, &StreamShape::device_inputs, &DeviceState::Setup::input_named},
};

}  // namespace

DeviceChoice choose_devices(const Options& o, const std::vector<Device>& devices, bool start_input_when_known,
                            MissingOutput missing_output) {
    DeviceChoice c;
    const auto fallback = [&](Direction direction) {
        const Device* d = default_device(devices, direction);
        return d ? std::optional<Device>(*d) : std::nullopt;
    };
    if (o.output_enabled.value_or(OUTPUT_ENABLED_DEFAULT)) {
        auto d = o.output ? find_device(devices, *o.output, Direction::Output) : std::nullopt;
        if (o.output && !d) c.missing_output = o.output;
        if (!d && !(c.missing_output && missing_output == MissingOutput::Wait)) d = fallback(Direction::Output);
        if (d) {
            c.output = d->name;
            c.output_channels = o.output_channels.value_or(std::min<uint32_t>(d->outputs, 2));
        }
    }
    const auto named_input = o.input ? find_device(devices, *o.input, Direction::Input) : std::nullopt;
    if (o.input && !named_input) c.missing_input = o.input;
    const bool known = named_input.has_value();
    const bool enabled = o.input_enabled.value_or(start_input_when_known ? known : INPUT_ENABLED_DEFAULT);
    if (enabled && !c.missing_input) {
        const auto d = named_input ? named_input : fallback(Direction::Input);
        if (d) {
            c.input = d->name;
            c.input_channels = o.input_channels.value_or(d->inputs);
        }
    }
    return c;
}

std::optional<std::string> no_device_reason(const Options& o, const DeviceChoice& choice,
                                            const std::vector<Device>& devices, Driver driver) {
    if (choice.output || choice.input) return std::nullopt;
    const bool output_on = o.output_enabled.value_or(OUTPUT_ENABLED_DEFAULT);
    const bool input_on = o.input_enabled.value_or(false);
    if (!output_on && !input_on) return std::nullopt;
    const bool outputs = !names_with(devices, Direction::Output).empty();
    const bool inputs = !names_with(devices, Direction::Input).empty();
    // ALSA is what is left when no JACK or PulseAudio server runs.
    if (!outputs && !inputs && !o.driver && driver == Driver::Alsa)
        return std::string("no audio system has a device: no JACK or PulseAudio server runs, and ALSA has no sound card");
    if (!outputs && !inputs && driver == Driver::Pulse && !pulse_server_present())
        return std::string("no PulseAudio server is running");
    if (!outputs && !inputs) return fmt::format("{} has no audio device", driver_shown_name(driver));
    if (output_on && !outputs) return fmt::format("{} has no output device", driver_shown_name(driver));
    if (input_on && !inputs) return fmt::format("{} has no input device", driver_shown_name(driver));
    return std::nullopt;
}

DeviceState::DeviceState(norve_shell::Shell& shell, JackSession* jack, Setup setup, std::ostream& err)
    : shell_(shell), jack_(jack), setup_(std::move(setup)), err_(err), path_(shell, plugin_lock_),
      missing_output_(setup_.output_named ? MissingOutput::Wait : MissingOutput::UseDefault),
      devices_(setup_.driver, jack, jack ? std::function<void()>([this] { follow_devices(); }) : std::function<void()>()) {}

std::variant<std::unique_ptr<DeviceState>, std::string> DeviceState::start(norve_shell::Shell& shell, JackSession* jack,
                                                                           Setup setup, std::ostream& err) {
    std::unique_ptr<DeviceState> state(new DeviceState(shell, jack, std::move(setup), err));
    std::lock_guard lock(state->mutex_);
    const Options& o = state->setup_.options;
    const std::vector<Device> devices = state->devices_now();
    state->choice_ = state->choose_locked(devices);
    const DeviceChoice& c = state->choice_;
    for (const Side& side : SIDES) {
        if (state->setup_.*side.named && c.*side.missing)
            return fmt::format("the {} device {} is not available", side.name, *(c.*side.missing));
    }
    if (c.missing_output)
        err << fmt::format("norve: {} is not available; using {}\n", *c.missing_output, c.output.value_or("no output"));
    if (c.missing_input) err << fmt::format("norve: {} is not available, so the input is off\n", *c.missing_input);
    const bool server_gone = jack && jack->server_gone();
    std::optional<std::string> silent =
        server_gone ? std::optional(jack->gone_line()) : no_device_reason(o, c, devices, state->setup_.driver);
    if (silent && !state->setup_.wait_for_device) return *silent;
    if (jack && !server_gone) {
        if (o.sample_rate && *o.sample_rate != jack->sample_rate())
            err << fmt::format("norve: the JACK server runs at {} Hz; the sample rate {} Hz is not used\n",
                               jack->sample_rate(), *o.sample_rate);
        if (o.buffer && *o.buffer != jack->buffer_size())
            err << fmt::format("norve: the JACK server runs with {} frames; the buffer of {} frames is not used\n",
                               jack->buffer_size(), *o.buffer);
        state->path_.set_transport({&JackSession::playing_callback, jack});
        state->path_.set_midi({&JackSession::midi_callback, jack});
    }
    state->path_.route.store(o.input_route.value_or(0));
    if (!silent) silent = state->open_locked(devices);
    if (silent) {
        if (!state->setup_.wait_for_device) return *silent;
        state->server_told_ = server_gone;
        state->tell_locked(*silent, DeviceProblem::Kind::NothingPlays);
    }
    state->following_ = true;
    current_state().store(state.get());
    publish_device_service(state.get());
    return state;
}

DeviceState::~DeviceState() {
    publish_device_service(nullptr);
    current_state().store(nullptr);
    stop();
}

DeviceState* DeviceState::current() { return current_state().load(); }

std::vector<Device> DeviceState::devices_now() const {
    return jack_ ? probe_devices(setup_.driver, jack_) : devices_.cached();
}

DeviceChoice DeviceState::choose_locked(const std::vector<Device>& devices) const {
    return choose_devices(setup_.options, devices, setup_.start_input_when_known, missing_output_);
}

StreamRequest DeviceState::request_for(const DeviceChoice& choice) const {
    const Options& o = setup_.options;
    // Under JACK the server runs every client at its own rate and buffer.
    return {setup_.driver,
            jack_,
            setup_.client_name,
            choice.output,
            choice.input,
            choice.output_channels,
            choice.input_channels,
            jack_ ? jack_->sample_rate() : o.sample_rate.value_or(48000),
            jack_ ? jack_->buffer_size() : o.buffer.value_or(BUFFER_DEFAULT)};
}

namespace {
// A host would still run the plug-in there, silent; asked for by name here, the rate is
// refused with a reason instead.
std::string refused_rate(uint32_t rate) { return fmt::format("the plug-in cannot run at {} Hz", rate); }
}  // namespace

std::variant<StreamPlan, std::string> DeviceState::plan_locked(const StreamRequest& request,
                                                               const std::vector<Device>& devices) const {
    if (!norve_shell::runs_at(shell_.plugin_class(), double(request.sample_rate))) return refused_rate(request.sample_rate);
    return Stream::plan(request, devices);
}

std::optional<std::string> DeviceState::reopen_locked(const StreamRequest& request, StreamPlan plan) {
    if (stream_) {
        stream_->stop();
        stream_->close();
        stream_.reset();
    }
    auto opened = Stream::open(request, std::move(plan), path_);
    if (auto* line = std::get_if<std::string>(&opened)) return *line;
    auto stream = std::move(std::get<std::unique_ptr<Stream>>(opened));
    {
        std::lock_guard lock(plugin_lock_);
        shell_.set_active(false);
        if (!norve_shell::runs_at(shell_.plugin_class(), double(stream->sample_rate())) ||
            !shell_.reset({double(stream->sample_rate()), stream->buffer(), norve_core::ProcessMode::Realtime}))
            return refused_rate(stream->sample_rate());
        shell_.set_active(true);
        path_.configure(stream->shape());
    }
    stream_ = std::move(stream);
    return stream_->start();
}

std::optional<std::string> DeviceState::open_locked(const std::vector<Device>& devices) {
    const StreamRequest request = request_for(choice_);
    // What can be told before the running stream closes is told while it still runs.
    auto planned = plan_locked(request, devices);
    if (auto* line = std::get_if<std::string>(&planned)) return *line;
    return reopen_locked(request, std::move(std::get<StreamPlan>(planned)));
}

void DeviceState::remember_locked() {
    if (!setup_.settings_file) return;
    if (auto line = settings::save(*setup_.settings_file, setup_.remembered)) err_ << *line << '\n';
}

void DeviceState::rechoose_locked(const Setup& before_setup, Direction asked) {
    const DeviceChoice before = choice_;
    const std::vector<Device> devices = devices_now();
    choice_ = choose_locked(devices);
    // A device chosen by name that is not there is a choice that cannot open, not a
    // reason to turn the input off or play elsewhere.
    const auto& missing = asked == Direction::Input ? choice_.missing_input : choice_.missing_output;
    const auto& named = asked == Direction::Input ? setup_.options.input : setup_.options.output;
    std::optional<std::string> line;
    bool reopened = false;
    if (missing && missing == named) {
        line = fmt::format("the {} device {} is not available", asked == Direction::Input ? "input" : "output", *missing);
    } else if (choice_ != before) {
        const StreamRequest request = request_for(choice_);
        auto planned = plan_locked(request, devices);
        if (auto* refused = std::get_if<std::string>(&planned)) {
            line = *refused;
        } else {
            reopened = true;
            line = reopen_locked(request, std::move(std::get<StreamPlan>(planned)));
        }
    }
    if (line) {
        // The devices that ran before go on (reopened, when the new choice closed them
        // before it failed), and the choice is not remembered.
        err_ << "norve: " << *line << '\n';
        problem_ = DeviceProblem{problem_ ? problem_->number + 1 : 1, *line, DeviceProblem::Kind::Refused};
        choice_ = before;
        setup_ = before_setup;
        if (reopened) {
            if (auto again = open_locked(devices)) err_ << "norve: " << *again << '\n';
        }
        return;
    }
    remember_locked();
}

void DeviceState::tell_locked(std::string line, DeviceProblem::Kind kind) {
    err_ << "norve: " << line << '\n';
    problem_ = DeviceProblem{problem_ ? problem_->number + 1 : 1, std::move(line), kind};
}

void DeviceState::follow_devices() {
    std::unique_lock lock(mutex_);
    if (!following_) return;
    if (jack_ && jack_->server_gone()) {
        if (!outlive_) return;  // the session's SIGTERM ends the run
        lose_server_locked();
        // Asked outside the lock: a server that is there but slow to answer must not hold
        // the settings panel, which reads the state on every tick.
        const std::string name = jack_->asked_name();
        lock.unlock();
        auto opened = JackSession::open(name, [this](std::chrono::milliseconds time) {
            return devices_.stopping_within(time);
        });
        lock.lock();
        auto* fresh = std::get_if<std::unique_ptr<JackSession>>(&opened);
        if (fresh == nullptr || !following_ || !outlive_ || !jack_->server_gone()) return;
        jack_->take_over(std::move(*fresh));
        server_told_ = false;
        server_back_ = true;
        // The lists that the settings panel shows are the new server's from the next probe on.
        devices_.refresh();
    }
    const std::vector<Device> devices = devices_now();
    hold_gone_locked(devices);
    const DeviceChoice next = choose_locked(devices);
    if (next != choice_) take_locked(next, devices);
    for (size_t i = 0; i < std::size(SIDES); ++i)
        if (choice_.*SIDES[i].device) away_[i] = false;
    follow_midi_locked();
    // The footer said the server stopped: it says so when the program plays again.
    if (server_back_ && stream_) {
        server_back_ = false;
        tell_locked(fmt::format("playing through the JACK server, as {}", jack_->name()),
                    DeviceProblem::Kind::PlaysAgain);
    }
}

void DeviceState::lose_server_locked() {
    if (!server_told_) {
        server_told_ = true;
        // The server took the ports and their connections with it; what ran waits for the
        // next server by its name, and the MIDI input is connected again there.
        if (stream_) stream_->abandon();
        stream_.reset();
        jack_->drop_client();
        hold_gone_locked({}, false);
        choice_ = choose_locked({});
        midi_connected_ = false;
        tell_locked(jack_->gone_line(), DeviceProblem::Kind::NothingPlays);
    }
}

void DeviceState::hold_gone_locked(const std::vector<Device>& devices, bool told) {
    bool news = false;
    for (size_t i = 0; i < std::size(SIDES); ++i) {
        const Side& side = SIDES[i];
        const auto& running = choice_.*side.device;
        if (!running || find_device(devices, *running, side.direction)) continue;
        setup_.options.*side.option = running;
        if (side.direction == Direction::Output) missing_output_ = MissingOutput::Wait;
        if (!told) continue;
        away_[i] = true;
        news = true;
    }
    if (!news) return;
    // Every side that went away and waits, in one line: a client that was both the input and
    // the output goes in pieces, and the output's loss is what silences the playing.
    std::vector<std::string> clauses;
    for (size_t i = 0; i < std::size(SIDES); ++i) {
        if (!away_[i]) continue;
        const Side& side = SIDES[i];
        const std::string& device = *(setup_.options.*side.option);
        if (!clauses.empty() && i == 1 && setup_.options.*SIDES[0].option == device) {
            clauses.back() = fmt::format("the output and input device {} went away", device);
            continue;
        }
        clauses.push_back(fmt::format("the {} device {} went away", side.name, device));
    }
    tell_locked(fmt::format("{}", fmt::join(clauses, ", and ")), DeviceProblem::Kind::WentAway);
}

void DeviceState::follow_midi_locked() {
    if (!midi_source_ || !jack_ || jack_->server_gone()) return;
    const auto sources = jack_->midi_outputs();
    const bool there = std::find(sources.begin(), sources.end(), *midi_source_) != sources.end();
    if (midi_connected_ && !there) {
        midi_connected_ = false;
        tell_locked(fmt::format("the MIDI input {} went away", *midi_source_), DeviceProblem::Kind::WentAway);
    } else if (!midi_connected_ && there) {
        // Nothing is said of a try that fails: the next change of the graph tries again.
        midi_connected_ = !jack_->open_midi_input(*midi_source_, midi_channel_);
    }
}

void DeviceState::follow_midi(const std::string& source, uint32_t channel, bool connected) {
    std::lock_guard lock(mutex_);
    midi_source_ = source;
    midi_channel_ = channel;
    midi_connected_ = connected;
}

void DeviceState::outlive_server(bool outlive) {
    std::lock_guard lock(mutex_);
    outlive_ = outlive;
    if (!jack_) return;
    // The device-list thread follows the server's going at once; without it the session's
    // SIGTERM tells the host.
    if (outlive) jack_->on_gone([this] { devices_.refresh(); });
    else jack_->on_gone({});
}

bool DeviceState::playing_through_device() const {
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
}

void DeviceState::take_locked(const DeviceChoice& next, const std::vector<Device>& devices) {
    // A side whose device went away needs nothing of the stream: the server took its
    // connections with the device, and its ports wait unconnected. A device that is back
    // only needs connecting when the stream has ports for it; a running side that changes
    // (the remembered output back where the default played, a device with more ports)
    // reopens. Until that is done the change waits: what is back stays missing, and what
    // runs stays as it was.
    bool changes = false;
    bool reopen = !stream_;
    DeviceChoice waiting = next;
    for (const Side& side : SIDES) {
        const bool same = next.*side.device == choice_.*side.device && next.*side.channels == choice_.*side.channels;
        if (same || !(next.*side.device)) continue;
        changes = true;
        if (choice_.*side.device) {
            reopen = true;
            waiting.*side.device = choice_.*side.device;
            waiting.*side.missing = choice_.*side.missing;
            waiting.*side.channels = choice_.*side.channels;
        } else {
            reopen = reopen || next.*side.channels != stream_->shape().*side.ports;
            waiting.*side.missing = next.*side.device;
            (waiting.*side.device).reset();
            waiting.*side.channels = 0;
        }
    }
    if (!changes) {
        choice_ = next;
        return;
    }
    // Nothing is said of a try that fails: the next change of the graph tries again.
    choice_ = waiting;
    const StreamRequest request = request_for(next);
    auto planned = plan_locked(request, devices);
    if (std::holds_alternative<std::string>(planned)) return;
    auto& plan = std::get<StreamPlan>(planned);
    const auto failed = reopen ? reopen_locked(request, std::move(plan)) : stream_->connect(std::move(plan));
    if (!failed) {
        choice_ = next;
        return;
    }
    // A stream reopened for the change and failed: what waits runs again.
    if (reopen && (choice_.input || choice_.output)) {
        if (auto again = open_locked(devices)) err_ << "norve: " << *again << '\n';
    }
}

void DeviceState::choose_input(const std::optional<std::string>& name) {
    std::lock_guard lock(mutex_);
    const Setup before = setup_;
    setup_.options.input = name;
    setup_.options.input_enabled = name.has_value();
    setup_.options.input_channels.reset();
    setup_.remembered.input = name;
    setup_.remembered.input_channels.reset();
    rechoose_locked(before, Direction::Input);
}

void DeviceState::choose_output(const std::string& name) {
    std::lock_guard lock(mutex_);
    const Setup before = setup_;
    setup_.options.output = name;
    setup_.options.output_enabled = true;
    setup_.options.output_channels.reset();
    setup_.remembered.output = name;
    setup_.remembered.output_channels.reset();
    rechoose_locked(before, Direction::Output);
}

void DeviceState::set_route(uint32_t route) {
    path_.route.store(route);
    remember_route(route);
}

void DeviceState::remember_route(uint32_t route) {
    std::lock_guard lock(mutex_);
    setup_.remembered.input_route = route;
    remember_locked();
}

void DeviceState::refresh() { devices_.refresh(); }

std::vector<std::string> DeviceState::input_names() const { return names_with(devices_.cached(), Direction::Input); }
std::vector<std::string> DeviceState::output_names() const { return names_with(devices_.cached(), Direction::Output); }

std::optional<std::string> DeviceState::missing_input() const {
    std::lock_guard lock(mutex_);
    return choice_.missing_input;
}
std::optional<std::string> DeviceState::missing_output() const {
    std::lock_guard lock(mutex_);
    return choice_.missing_output;
}
bool DeviceState::input_running() const {
    std::lock_guard lock(mutex_);
    return stream_ && choice_.input.has_value();
}
std::optional<std::string> DeviceState::input() const {
    std::lock_guard lock(mutex_);
    return stream_ ? choice_.input : std::nullopt;
}
uint32_t DeviceState::input_channels() const {
    std::lock_guard lock(mutex_);
    return stream_ && choice_.input ? choice_.input_channels : 0;
}
std::optional<std::string> DeviceState::output() const {
    std::lock_guard lock(mutex_);
    return stream_ ? choice_.output : std::nullopt;
}
std::optional<DeviceProblem> DeviceState::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}
uint32_t DeviceState::sample_rate() const {
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->sample_rate() : 0;
}
uint32_t DeviceState::buffer() const {
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->buffer() : 0;
}

void DeviceState::abandon() {
    // First, and outside the lock: the device-list thread may be asking for a server under it.
    devices_.stop();
    std::lock_guard lock(mutex_);
    following_ = false;
    if (jack_) jack_->on_gone({});
    if (stream_) stream_->abandon();
    stream_.reset();
}

void DeviceState::stop() {
    devices_.stop();
    std::lock_guard lock(mutex_);
    following_ = false;
    if (jack_) jack_->on_gone({});
    if (!stream_) return;
    stream_->stop();
    stream_->close();
    stream_.reset();
}

}  // namespace norve_standalone

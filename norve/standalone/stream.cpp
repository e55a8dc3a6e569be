/*
 * Opens, runs and closes one audio stream, either through the JACK session lent by the request or
 * through an RtAudio instance that the Stream owns. plan() checks the request and pairs port names
 * under JACK; open() keeps that plan and fixes the shape, rate and buffer; start() sets the
 * callback going. After opening, jack_ picks the branch: when it is set the session does the work,
 * otherwise audio_ does. RtAudio's exceptions end here, as text when opening or starting and
 * silently when stopping or closing.
 */
#include "norve/standalone/stream.hpp"

#include <fmt/format.h>

#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/rtaudio_api.hpp"

namespace norve_standalone {

namespace {

std::string_view direction_name(Direction direction) { return direction == Direction::Input ? "input" : "output"; }

std::optional<unsigned> device_index(RtAudio& audio, const std::string& name, Direction direction) {
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
        const unsigned channels = direction == Direction::Input ? info.inputChannels : info.outputChannels;
        // The channel count matters as much as the name: if entry 0 has the name but no inputs and
        // entry 1 has the same name with two, a search for an input gives 1. An entry that was not
        // probed has no details to rely on.
        if (info.probed && info.name == name && channels > 0) return i;
    }
    return std::nullopt;
}

std::string channels_text(size_t n) { return fmt::format("{} channel{}", n, n == 1 ? "" : "s"); }

std::variant<StreamPlan, std::string> plan_jack(const StreamRequest& request, const std::vector<Device>& devices) {
    if (request.jack == nullptr) return std::string("no JACK session is open");
    const std::string& name = request.jack->name();
    StreamPlan plan;
    // The output row stands first because plan.connections takes the order of these rows, and
    // make_connections() follows it.
    const struct {
        const std::optional<std::string>& device;
        Direction direction;
        uint32_t channels;
    } sides[] = {{request.output_device, Direction::Output, request.output_channels},
                 {request.input_device, Direction::Input, request.input_channels}};
    for (const auto& side : sides) {
        if (!side.device) continue;
        const auto device = find_device(devices, *side.device, side.direction);
        if (!device)
            return fmt::format("the {} device {} is not available", direction_name(side.direction), *side.device);
        const auto& ports = side.direction == Direction::Input ? device->input_ports : device->output_ports;
        // Keeps ports[c] below in range. A device with more ports than asked is accepted: two
        // channels of an eight-port device use its first two.
        if (ports.size() < side.channels)
            return fmt::format("the {} device {} has {}, not {}", direction_name(side.direction), *side.device,
                               channels_text(ports.size()), side.channels);
        // Each pair is source, then destination, so the device's port comes first for an input and
        // second for an output. With a session named "host", output channel 1 gives "host:outport
        // 1" paired with ports[1].
        for (uint32_t c = 0; c < side.channels; ++c) {
            if (side.direction == Direction::Input)
                plan.connections.emplace_back(ports[c], fmt::format("{}:inport {}", name, c));
            else
                plan.connections.emplace_back(fmt::format("{}:outport {}", name, c), ports[c]);
        }
    }
    return plan;
}

}  // namespace

std::variant<StreamPlan, std::string> Stream::plan(const StreamRequest& request, const std::vector<Device>& devices) {
    if (!request.output_device && !request.input_device) return std::string("neither an input nor an output is enabled");
    // An empty plan here means only that the request names a device; whether that device exists is
    // found out in open().
    if (request.driver != Driver::Jack) return StreamPlan{};
    return plan_jack(request, devices);
}

std::variant<std::unique_ptr<Stream>, std::string> Stream::open(const StreamRequest& request, StreamPlan plan,
                                                                AudioPath& path) {
    if (!request.output_device && !request.input_device) return std::string("neither an input nor an output is enabled");
    std::unique_ptr<Stream> stream(new Stream());
    stream->path_ = &path;
    // A side without a device counts as zero channels whatever the request says: no input device
    // with input_channels 2 and output_channels 2 gives {0, 2}.
    stream->shape_ = {request.input_device ? request.input_channels : 0u, request.output_device ? request.output_channels : 0u};
    if (request.driver == Driver::Jack) {
        if (request.jack == nullptr) return std::string("no JACK session is open");
        if (auto line = request.jack->open_ports(stream->shape_.device_inputs, stream->shape_.device_outputs)) return *line;
        // Set only after the ports have opened, so that on the early return above the destructor
        // finds no session and leaves its ports alone.
        stream->jack_ = request.jack;
        stream->plan_ = std::move(plan);
        stream->sample_rate_ = request.jack->sample_rate();
        stream->buffer_ = request.jack->buffer_size();
        return stream;
    }
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.streamName = request.client_name;
    try {
        stream->audio_ = std::make_unique<RtAudio>(rtaudio_api(request.driver));
        RtAudio& audio = *stream->audio_;
        audio.showWarnings(false);
        // Three outcomes: an empty optional for a side that is not wanted, the device's index, or
        // the line that refuses the request. Keeping the first apart from the last lets a
        // one-sided stream open.
        const auto index = [&](const std::optional<std::string>& device,
                               Direction direction) -> std::variant<std::optional<unsigned>, std::string> {
            if (!device) return std::optional<unsigned>{};
            const auto found = device_index(audio, *device, direction);
            if (!found) return fmt::format("the {} device {} is not available", direction_name(direction), *device);
            return found;
        };
        const auto output_index = index(request.output_device, Direction::Output);
        if (auto* line = std::get_if<std::string>(&output_index)) return *line;
        const auto input_index = index(request.input_device, Direction::Input);
        if (auto* line = std::get_if<std::string>(&input_index)) return *line;
        RtAudio::StreamParameters output{}, input{};
        // A null pointer is how RtAudio is told that a side is absent, so each pointer is set only
        // when its side has an index.
        RtAudio::StreamParameters* output_ptr = nullptr;
        RtAudio::StreamParameters* input_ptr = nullptr;
        if (const auto& i = std::get<std::optional<unsigned>>(output_index)) {
            output = {*i, request.output_channels, 0};
            output_ptr = &output;
        }
        if (const auto& i = std::get<std::optional<unsigned>>(input_index)) {
            input = {*i, request.input_channels, 0};
            input_ptr = &input;
        }
        // Passed by address because RtAudio may change it: if 128 is asked and the device settles
        // on 256, buffer_ becomes 256. The rate is likewise read back from the open stream.
        unsigned frames = request.buffer;
        // Failures reach us as exceptions or through the host's own checks; the library's
        // default reporter would print its own lines on standard error.
        audio.openStream(output_ptr, input_ptr, RTAUDIO_FLOAT32, request.sample_rate, &frames, audio_path_callback, &path,
                         &options, [](RtAudioError::Type, const std::string&) {});
        stream->sample_rate_ = audio.getStreamSampleRate();
        stream->buffer_ = frames;
    } catch (const std::exception& error) {
        return fmt::format("the audio stream did not open: {}", error.what());
    }
    return stream;
}

Stream::~Stream() { close(); }

// Once close() or abandon() has cleared jack_, this falls back to the size noted at opening.
uint32_t Stream::buffer() const { return jack_ ? jack_->buffer_size() : buffer_; }

std::optional<std::string> Stream::start() {
    if (jack_) {
        jack_->run(audio_path_callback, path_);
        // The path is already running at this point, so a line returned here means a missing
        // connection and not a stopped stream. Without JACK, a line from start() means that the
        // stream did not start.
        return make_connections();
    }
    try {
        audio_->startStream();
    } catch (const std::exception& error) {
        return fmt::format("the audio stream did not start: {}", error.what());
    }
    return std::nullopt;
}

std::optional<std::string> Stream::connect(StreamPlan plan) {
    // The new plan replaces the old one even when some of its connections then fail.
    plan_ = std::move(plan);
    return make_connections();
}

std::optional<std::string> Stream::make_connections() const {
    // Every connection is tried, so that one that fails leaves the others made.
    std::optional<std::string> first_failure;
    if (!jack_) return first_failure;
    for (const auto& [source, destination] : plan_.connections) {
        auto line = jack_->connect(source, destination);
        if (line && !first_failure) first_failure = std::move(line);
    }
    return first_failure;
}

void Stream::abandon() {
    // Under JACK the callbacks stop (asking the server nothing) and the ports are left to
    // the session's client, whose close drops them; the audio library's own shutdown
    // handling owns its stream.
    if (jack_) jack_->halt();
    // With both pointers cleared, a later close(), the destructor's included, finds nothing to
    // stop or release.
    jack_ = nullptr;
    (void)audio_.release();
}

void Stream::stop() {
    if (jack_) {
        // jack_ stays set so that close() can still give back the ports.
        jack_->halt();
        return;
    }
    // There may be no instance at all, after abandon() or when opening failed early.
    if (!audio_ || !audio_->isStreamRunning()) return;
    try {
        // Abort rather than drain: a drain waits for one more callback, which never comes
        // when the server has dropped a late client, and the host is quitting anyway.
        audio_->abortStream();
    } catch (const std::exception&) {
        // A device that vanished has stopped by itself.
    }
}

void Stream::close() {
    // The callback has to be stopped before the ports or the device it uses are released.
    stop();
    if (jack_) {
        jack_->close_ports();
        // Makes a second call harmless, such as the destructor's after an explicit close().
        jack_ = nullptr;
        return;
    }
    if (!audio_ || !audio_->isStreamOpen()) return;
    // The destructor runs this, and an exception leaving a destructor would end the program.
    try {
        audio_->closeStream();
    } catch (const std::exception&) {
    }
}

}  // namespace norve_standalone

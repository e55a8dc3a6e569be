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
        if (info.probed && info.name == name && channels > 0) return i;
    }
    return std::nullopt;
}

// Under JACK the library's device is no more than a check that some client has enough
// ports: it takes a client by its position in the server's port list and counts ports by a
// name pattern, and in a duplex stream the input's position is looked up again after the
// stream's own output ports joined that list, where they may come first and move every
// client after them. The stream connects its ports itself (JackPlan), so any position that
// passes the check serves: every position, those that pass before the stream has ports
// first.
std::vector<unsigned> jack_positions(RtAudio& audio, Direction direction, uint32_t channels) {
    std::vector<unsigned> passing, others;
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
        const unsigned has = direction == Direction::Input ? info.inputChannels : info.outputChannels;
        (info.probed && has >= channels ? passing : others).push_back(i);
    }
    passing.insert(passing.end(), others.begin(), others.end());
    return passing;
}

// Under JACK: the stream's client name and the connections its start makes, the named
// clients' ports in the server's order against the stream's own ports, which the audio
// library names "inport N" and "outport N". The outputs come first, as the library made
// them: when one client is both the input and the output, the server takes the connection
// made second as the loop's feedback edge, and so runs the stream before that client in
// each cycle, as it always did.
struct JackPlan {
    std::string client_name;
    std::vector<std::pair<std::string, std::string>> connections;  // source, destination
};

std::variant<JackPlan, std::string> plan_jack(const StreamRequest& request) {
    if (request.jack == nullptr) return std::string("no JACK session is open");
    const auto name = request.jack->free_client_name(request.client_name);
    if (!name) return fmt::format("every JACK client name from {} to {}-99 is taken", request.client_name, request.client_name);
    JackPlan plan{*name, {}};
    const std::vector<Device> devices = request.jack->devices();
    const struct {
        const std::optional<std::string>& device;
        Direction direction;
        uint32_t channels;
    } sides[] = {{request.output_device, Direction::Output, request.output_channels},
                 {request.input_device, Direction::Input, request.input_channels}};
    for (const auto& side : sides) {
        if (!side.device) continue;
        const Device* device = find_device(devices, *side.device, side.direction);
        if (device == nullptr)
            return fmt::format("the {} device {} is not available", direction_name(side.direction), *side.device);
        const auto& ports = side.direction == Direction::Input ? device->input_ports : device->output_ports;
        if (ports.size() < side.channels)
            return fmt::format("the {} device {} has {} channels, not {}", direction_name(side.direction), *side.device,
                               ports.size(), side.channels);
        for (uint32_t c = 0; c < side.channels; ++c) {
            if (side.direction == Direction::Input)
                plan.connections.emplace_back(ports[c], fmt::format("{}:inport {}", *name, c));
            else
                plan.connections.emplace_back(fmt::format("{}:outport {}", *name, c), ports[c]);
        }
    }
    return plan;
}

}  // namespace

std::variant<std::unique_ptr<Stream>, std::string> Stream::open(const StreamRequest& request, AudioPath& path) {
    if (!request.output_device && !request.input_device) return std::string("neither an input nor an output is enabled");
    const bool jack = request.driver == Driver::Jack;
    std::unique_ptr<Stream> stream(new Stream());
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.streamName = request.client_name;
    if (jack) {
        auto planned = plan_jack(request);
        if (auto* line = std::get_if<std::string>(&planned)) return *line;
        auto& plan = std::get<JackPlan>(planned);
        options.flags |= RTAUDIO_JACK_DONT_CONNECT;
        options.streamName = plan.client_name;
        stream->jack_ = request.jack;
        stream->connections_ = std::move(plan.connections);
    }
    try {
        stream->audio_ = std::make_unique<RtAudio>(rtaudio_api(request.driver));
        RtAudio& audio = *stream->audio_;
        audio.showWarnings(false);

        // The positions to try for each direction, the first that opens wins.
        const auto positions = [&](const std::optional<std::string>& device, Direction direction,
                                   uint32_t channels) -> std::variant<std::vector<unsigned>, std::string> {
            if (!device) return std::vector<unsigned>{};
            if (jack) {
                auto found = jack_positions(audio, direction, channels);
                if (found.empty()) return fmt::format("the {} device {} is not available", direction_name(direction), *device);
                return found;
            }
            const auto index = device_index(audio, *device, direction);
            if (!index) return fmt::format("the {} device {} is not available", direction_name(direction), *device);
            return std::vector<unsigned>{*index};
        };
        const auto outputs = positions(request.output_device, Direction::Output, request.output_channels);
        if (auto* line = std::get_if<std::string>(&outputs)) return *line;
        const auto inputs = positions(request.input_device, Direction::Input, request.input_channels);
        if (auto* line = std::get_if<std::string>(&inputs)) return *line;
        const auto& output_positions = std::get<std::vector<unsigned>>(outputs);
        const auto& input_positions = std::get<std::vector<unsigned>>(inputs);

        RtAudio::StreamParameters output{}, input{};
        RtAudio::StreamParameters* output_ptr = nullptr;
        if (!output_positions.empty()) {
            // Looked up before the stream has ports of its own, so the first one serves.
            output = {output_positions.front(), request.output_channels, 0};
            output_ptr = &output;
        }
        unsigned frames = request.buffer;
        // Each attempt that fails closes what it opened; the last failure is the one told.
        const auto open_with = [&](RtAudio::StreamParameters* input_ptr) {
            frames = request.buffer;
            // Failures reach us as exceptions or through the host's own checks; the library's
            // default reporter would print its own lines on standard error.
            audio.openStream(output_ptr, input_ptr, RTAUDIO_FLOAT32, request.sample_rate, &frames, audio_path_callback,
                             &path, &options, [](RtAudioError::Type, const std::string&) {});
        };
        if (input_positions.empty()) {
            open_with(nullptr);
        } else {
            for (size_t i = 0;; ++i) {
                input = {input_positions[i], request.input_channels, 0};
                try {
                    open_with(&input);
                    break;
                } catch (const RtAudioError&) {
                    if (i + 1 == input_positions.size()) throw;
                }
            }
        }
        stream->sample_rate_ = audio.getStreamSampleRate();
        stream->buffer_ = frames;
        stream->shape_ = {request.input_device ? request.input_channels : 0u,
                          request.output_device ? request.output_channels : 0u};
    } catch (const std::exception& error) {
        return fmt::format("the audio stream did not open: {}", error.what());
    }
    return stream;
}

Stream::~Stream() { close(); }

std::optional<std::string> Stream::start() {
    try {
        audio_->startStream();
    } catch (const std::exception& error) {
        return fmt::format("the audio stream did not start: {}", error.what());
    }
    for (const auto& [source, destination] : connections_)
        if (auto line = jack_->connect(source, destination)) return line;
    return std::nullopt;
}

void Stream::abandon() { (void)audio_.release(); }

void Stream::stop() {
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
    stop();
    if (!audio_ || !audio_->isStreamOpen()) return;
    try {
        audio_->closeStream();
    } catch (const std::exception&) {
    }
}

}  // namespace norve_standalone

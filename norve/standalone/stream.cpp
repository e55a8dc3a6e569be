#include "norve/standalone/stream.hpp"

#include <fmt/format.h>

#include "norve/standalone/rtaudio_api.hpp"

namespace norve_standalone {

namespace {

std::optional<unsigned> device_index(RtAudio& audio, const std::string& name, Direction direction) {
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
        const unsigned channels = direction == Direction::Input ? info.inputChannels : info.outputChannels;
        if (info.probed && info.name == name && channels > 0) return i;
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::unique_ptr<Stream>, std::string> Stream::open(const StreamRequest& request, AudioPath& path) {
    std::unique_ptr<Stream> stream(new Stream());
    try {
        stream->audio_ = std::make_unique<RtAudio>(rtaudio_api(request.driver));
        RtAudio& audio = *stream->audio_;
        audio.showWarnings(false);

        RtAudio::StreamParameters output{}, input{};
        RtAudio::StreamParameters* output_ptr = nullptr;
        RtAudio::StreamParameters* input_ptr = nullptr;
        if (request.output_device) {
            const auto index = device_index(audio, *request.output_device, Direction::Output);
            if (!index) return fmt::format("the output device {} is not available", *request.output_device);
            output = {*index, request.output_channels, 0};
            output_ptr = &output;
        }
        if (request.input_device) {
            const auto index = device_index(audio, *request.input_device, Direction::Input);
            if (!index) return fmt::format("the input device {} is not available", *request.input_device);
            input = {*index, request.input_channels, 0};
            input_ptr = &input;
        }
        if (!output_ptr && !input_ptr) return std::string("neither an input nor an output is enabled");

        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
        options.streamName = request.client_name;
        unsigned frames = request.buffer;
        // Failures reach us as exceptions or through the host's own checks; the library's
        // default reporter would print its own lines on standard error.
        audio.openStream(output_ptr, input_ptr, RTAUDIO_FLOAT32, request.sample_rate, &frames, audio_path_callback,
                         &path, &options, [](RtAudioError::Type, const std::string&) {});
        stream->sample_rate_ = audio.getStreamSampleRate();
        stream->buffer_ = frames;
        stream->shape_ = {input_ptr ? request.input_channels : 0u, output_ptr ? request.output_channels : 0u};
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

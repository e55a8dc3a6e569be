// One audio stream on the chosen driver: the output device, the input device, or both in
// one duplex stream, delivering non-interleaved 32-bit float blocks to an AudioPath.
//
// Opening fixes the rate and the buffer (under JACK the server's own); the caller then
// resets the plug-in and configures the path for them before start(). stop() waits for
// the callback to finish; close() releases the devices (and, under JACK, the ports).
//
// Under JACK the stream is the program's session client (jack_session.hpp): opening
// registers its ports there, start() runs the path in the session's cycle and connects the
// ports by their full names to exactly the named clients' ports, in the server's order:
// never to a client whose name merely begins the same, and never to its own. Elsewhere the
// audio library opens the devices.
// Main thread (or under the device state's lock) only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "norve/standalone/audio_path.hpp"
#include "norve/standalone/options.hpp"

class RtAudio;

namespace norve_standalone {

class JackSession;

struct StreamRequest {
    Driver driver = Driver::Alsa;
    JackSession* jack = nullptr;              // under JACK: the session that carries the stream
    std::string client_name;                  // elsewhere: the stream's name for the sound server
    std::optional<std::string> output_device; // none: no output
    std::optional<std::string> input_device;  // none: no input
    uint32_t output_channels = 2;
    uint32_t input_channels = 2;
    uint32_t sample_rate = 48000;
    uint32_t buffer = 128;
};

class Stream {
public:
    // The stream, or the reason it could not open.
    static std::variant<std::unique_ptr<Stream>, std::string> open(const StreamRequest& request, AudioPath& path);
    // Whether the request can open as the devices are now, without touching a running
    // stream: the line that says why not. Under JACK the named clients must be there with
    // the channels asked; elsewhere only opening tells.
    static std::optional<std::string> check(const StreamRequest& request);
    ~Stream();  // stops and closes
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t sample_rate() const { return sample_rate_; }
    uint32_t buffer() const { return buffer_; }
    const StreamShape& shape() const { return shape_; }

    std::optional<std::string> start();
    void stop();
    void close();
    // For a driver that died under the stream: the library's own shutdown handling owns
    // the stream now, so it is let go without stopping or closing it. Under JACK the
    // callbacks stop and the ports are left to the session's client, whose close (or the
    // server's own end) drops them: nothing asks the server.
    void abandon();

private:
    Stream() = default;
    std::unique_ptr<RtAudio> audio_;
    uint32_t sample_rate_ = 0;
    uint32_t buffer_ = 0;
    StreamShape shape_;
    JackSession* jack_ = nullptr;  // under JACK, while the ports are the stream's
    AudioPath* path_ = nullptr;
    std::vector<std::pair<std::string, std::string>> connections_;  // JACK: source, destination
};

}  // namespace norve_standalone

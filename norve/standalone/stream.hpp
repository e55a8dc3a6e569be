// One audio stream on the chosen driver: the output device, the input device, or both in
// one duplex stream, delivering non-interleaved 32-bit float blocks to an AudioPath.
//
// A stream is planned, then opened with its plan: the plan is what can be told before a
// running stream closes, and under JACK it holds the connections, taken from the listing
// of the server's ports that the devices were chosen from, so that what was checked is
// what gets connected. Opening fixes the rate and the buffer (under JACK the server's
// own); the caller then resets the plug-in and configures the path for them before
// start(). stop() waits for the callback to finish; close() releases the devices (and,
// under JACK, the ports).
//
// Under JACK the stream is the program's session client (jack_session.hpp): opening
// registers its ports there, start() runs the path in the session's cycle and connects the
// ports by their full names to exactly the named clients' ports (or the one port named), in
// the server's order: never to a client whose name merely begins the same, and never to
// its own. The server may change its buffer while the stream runs: buffer() is then the
// server's buffer now, and the path takes the longer cycles in pieces of the plug-in's
// maximum block. Elsewhere the audio library opens the devices.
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
#include "norve/standalone/devices.hpp"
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

// What opening a request will connect, as the devices were when it was planned. Under JACK
// the stream's ports ("inport N", "outport N" on the session's client) against the named
// device's ports, source then destination, the outputs first: when one client is both
// the input and the output, the server takes the connection made second as the loop's
// feedback edge, and so runs the stream before that client in each cycle. Empty elsewhere.
struct StreamPlan {
    std::vector<std::pair<std::string, std::string>> connections;
    bool operator==(const StreamPlan&) const = default;
};

class Stream {
public:
    // Whether the request can open, without touching a running stream: its plan, or the
    // line that says why not. Under JACK the named devices must be among `devices` (the
    // session's listing that they were chosen from: one listing of the server serves the
    // choice and its connections) with the channels asked; elsewhere only opening tells.
    static std::variant<StreamPlan, std::string> plan(const StreamRequest& request, const std::vector<Device>& devices);
    // The stream for a request and its plan, or the reason it could not open.
    static std::variant<std::unique_ptr<Stream>, std::string> open(const StreamRequest& request, StreamPlan plan,
                                                                   AudioPath& path);
    ~Stream();  // stops and closes
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t sample_rate() const { return sample_rate_; }
    // Frames a cycle: as opened, or under JACK the server's buffer now.
    uint32_t buffer() const;
    const StreamShape& shape() const { return shape_; }

    // Runs the path and, under JACK, makes the plan's connections, every one tried: the line
    // for the first that failed.
    std::optional<std::string> start();
    // Under JACK, on a running stream: makes the connections of a plan for the same ports
    // (those made already stay), for a device that came back; the line that says what
    // could not be connected. The plan is the stream's from then on.
    std::optional<std::string> connect(StreamPlan plan);
    void stop();
    void close();
    // For a driver that died under the stream: the library's own shutdown handling owns
    // the stream now, so it is let go without stopping or closing it. Under JACK the
    // callbacks stop and the ports are left to the session's client, whose close (or the
    // server's own end) drops them: nothing asks the server.
    void abandon();

private:
    Stream() = default;
    std::optional<std::string> make_connections() const;
    std::unique_ptr<RtAudio> audio_;
    uint32_t sample_rate_ = 0;
    uint32_t buffer_ = 0;
    StreamShape shape_;
    JackSession* jack_ = nullptr;  // under JACK, while the ports are the stream's
    AudioPath* path_ = nullptr;
    StreamPlan plan_;
};

}  // namespace norve_standalone

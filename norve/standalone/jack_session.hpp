// The host's own small JACK client: it tells whether a server runs (without starting
// one), what rate and buffer the server fixes, which clients have audio ports, and whether
// its transport rolls; it picks the name of the stream's client and connects that
// client's ports by their full names. It registers no ports. The server is the one
// JACK_DEFAULT_SERVER names, like every other client of this process.
//
// Clients are told apart by their whole names: "tone" is not "tone2", whatever a name
// pattern would match. A client's ports are listed in the server's order.
//
// Threads: open, close and the queries on the main thread or under the device state's
// lock (connect and free_client_name ask the server, and one client's requests must not
// interleave); playing() from the audio thread (it reads the server's shared transport
// state: no lock, no system call).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norve/standalone/devices.hpp"

typedef struct _jack_client jack_client_t;

namespace norve_standalone {

class JackSession {
public:
    // None when no server runs.
    static std::unique_ptr<JackSession> open(const std::string& client_name);
    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    uint32_t sample_rate() const;
    uint32_t buffer_size() const;
    // Every client with audio ports, as devices (see jack_devices).
    std::vector<Device> devices() const;

    // The name a new client called base gets for certain: base itself when no client has
    // it, else the first free of base-01 to base-99 (JACK's own spelling of a second
    // client of one name); none when every one is taken.
    std::optional<std::string> free_client_name(const std::string& base) const;
    // Connects a source port to a destination port, both by full name; nothing when they
    // are connected (already or now), else the line that says why not.
    std::optional<std::string> connect(const std::string& source, const std::string& destination) const;

    // The server went away while the session was open. When it does, the process gets
    // SIGTERM, so that a host waiting for its quit signal wakes up and can tell why.
    bool server_gone() const { return gone_.load(); }

    // Audio thread: the server's transport is rolling.
    bool playing() const;
    static bool playing_callback(void* session) { return static_cast<JackSession*>(session)->playing(); }

private:
    explicit JackSession(jack_client_t* client) : client_(client) {}
    jack_client_t* client_;
    std::atomic<bool> gone_{false};
};

// Whether a JACK server runs (a client connects without starting one).
bool jack_server_running();

// Every client of the server with audio ports, in the order its first port has in the
// server's port list, through a short-lived client of its own; empty without a server.
// A device's inputs are the client's output ports (what it records), its outputs the
// client's input ports; the clients of the first physical capture and playback ports are
// the default input and output.
std::vector<Device> jack_devices();

}  // namespace norve_standalone

// The host's own small JACK client: it tells whether a server runs (without starting
// one), what rate and buffer the server fixes, which ports it has, and whether its
// transport rolls. It registers no ports. The server is the one JACK_DEFAULT_SERVER names,
// like every other client of this process.
//
// Threads: open, close and the queries on the main thread; playing() from the audio
// thread (it reads the server's shared transport state: no lock, no system call).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Every audio port of the server, "client:port".
    std::vector<std::string> ports() const;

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

}  // namespace norve_standalone

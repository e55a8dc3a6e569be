// The program's one JACK client. It is opened once per run, named after the application
// (JACK adds "-01" to "-99" when another client has that name), and serves for everything
// the run does under JACK: it tells the server's rate and buffer, lists the other clients
// with audio ports as devices, carries the stream's ports ("inport N", "outport N") and
// runs the audio path in its process callback, connects ports by their full names and
// reads the server's transport. The audio library is not used under JACK: it opens a
// client of its own for every count and device query, and on a loaded machine the server
// refuses or times out some of them.
//
// A server that is there but does not accept the client at once (a loaded machine) is
// asked again for a few seconds before the run gives up, with the server's own status in
// words. Whether a server runs is told by its socket, without asking it for a client.
//
// Clients are told apart by their whole names: "tone" is not "tone2". A client's ports
// are listed in the server's order. The session's own client is never a device: its ports
// are the program's own, and taking them as input would feed the output back.
//
// Closing asks the server to drop the client and waits a moment for its answer: a server
// too busy to answer (seen with several clients closing together on a loaded machine)
// must not hold the end of a run, and it drops the client when the process ends anyway.
//
// Threads: open, the ports, connect and close on the main thread or under the device
// state's lock; devices() from any non-audio thread (it reads the server's shared graph
// and asks the server nothing); playing() and the process callback on the audio thread.
// The graph callback runs on JACK's notification thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norve/standalone/devices.hpp"
#include "norve/standalone/jack_block.hpp"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace norve_standalone {

class JackSession {
public:
    // The session, or the line that says why there is none.
    static std::variant<std::unique_ptr<JackSession>, std::string> open(const std::string& client_name);
    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // The name the server gave the client.
    const std::string& name() const { return name_; }
    uint32_t sample_rate() const;
    uint32_t buffer_size() const;
    // Every other client with audio ports: a device's inputs are the client's output ports
    // (what it records), its outputs the client's input ports; the clients of the first
    // physical capture and playback ports are the default input and output.
    std::vector<Device> devices() const;

    // Registers the stream's ports; the line that says why not (nothing is left registered).
    std::optional<std::string> open_ports(uint32_t inputs, uint32_t outputs);
    // From the next cycle on, the process callback runs `callback` on the ports' audio.
    void run(BlockCallback callback, void* user);
    // No cycle runs the callback once this returns (a cycle under way is waited for).
    void halt();
    // Halts and unregisters the stream's ports.
    void close_ports();

    // Connects a source port to a destination port, both by full name; nothing when they
    // are connected (already or now), else the line that says why not.
    std::optional<std::string> connect(const std::string& source, const std::string& destination) const;

    // Called on JACK's notification thread whenever a client or a port comes or goes; empty
    // for none. It must not ask the server anything (a device list's refresh only wakes its
    // thread). Never called after on_graph_change({}) returned.
    void on_graph_change(std::function<void()> changed);

    // The cycles the session's client has begun so far. The graph that devices() reads turns
    // over at the start of a cycle: a change the server told of is there to read once two
    // more cycles have begun (the first may have begun before the change).
    uint64_t cycles() const { return shared_->cycles.load(std::memory_order_acquire); }

    // The server went away while the session was open. When it does, the process gets
    // SIGTERM, so that a host waiting for its quit signal wakes up and can tell why.
    bool server_gone() const { return shared_->gone.load(); }

    // Audio thread: the server's transport is rolling.
    bool playing() const;
    static bool playing_callback(void* session) { return static_cast<JackSession*>(session)->playing(); }

private:
    struct Ports;
    // What JACK's threads reach through the callbacks. Shared with the thread that closes
    // the client, so that it outlives a close the server never answers.
    struct Shared {
        std::atomic<bool> gone{false};
        std::atomic<Ports*> running{nullptr};  // what the process callback runs, when set
        std::atomic<int> in_cycle{0};          // process callbacks under way
        std::atomic<uint64_t> cycles{0};       // process callbacks begun
        std::mutex graph_lock;
        std::function<void()> graph_changed;
    };
    JackSession(jack_client_t* client, std::string name);
    static int process(uint32_t frames, void* shared);
    static void graph_changed(void* shared);

    jack_client_t* client_;
    std::string name_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::unique_ptr<Ports> ports_;  // owned here, main thread
};

// Whether a JACK server runs: its socket is there. Asks the server nothing.
bool jack_server_running();

// The words for a JACK status (the bits jack_client_open reports), joined by ", ".
std::string jack_status_text(uint32_t status);

}  // namespace norve_standalone

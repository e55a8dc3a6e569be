// The program's one JACK client. It is opened once per run, named after the application
// (JACK adds "-01" to "-99" when another client has that name), and serves for everything
// the run does under JACK: it tells the server's rate and buffer, lists the other clients
// with audio ports as devices, carries the stream's ports ("inport N", "outport N") and
// runs the audio path in its process callback, connects ports by their full names and
// reads the server's transport. The audio library is not used under JACK: it opens a
// client of its own for every count and device query, and on a loaded machine the server
// refuses or times out some of them.
//
// Whether a server runs is found as the JACK library finds it: by asking for the client.
// A server that is there (its socket shows it) but does not accept the client at once (a
// loaded machine) is asked again for a few seconds before the run gives up, with the
// server's own status in words.
//
// Every request to the server (the client's opening and activation, a port's registration
// or removal, a connection, the close) goes on in a thread of its own and is waited for a
// few seconds at most: a server that hangs (stopped, or stuck) is told as not answering
// instead of holding the program forever. The wait given at the opening watches every
// request, on whichever thread asks: a quit signal ends the wait at once, and so does
// stop_waiting() at the end of a run; from then on no request is made. A request the
// caller stopped waiting for cleans up after itself should the server answer late: a
// client opened late is closed, ports registered late are unregistered again.
//
// The client is owned by whoever still needs it: the session and every request on its way.
// The last of them closes it, so a request the session gave up on never runs on a closed
// client, and the session lets it go without waiting for a server that hangs. A request's
// thread stays counted (jack_requests_under_way()) until it is out of the JACK library,
// closing included: the program ends at once (_exit) rather than run its end, static
// destructors and all, under such a thread (end_of_program in host.hpp).
//
// Clients are told apart by their whole names: "tone" is not "tone2". A client's ports
// are listed in the server's order. The session's own client is never a device: its ports
// are the program's own, and taking them as input would feed the output back.
//
// From the moment the stream's callbacks stop (halt(), a device change, the end of the run)
// until its ports are gone, every cycle writes silence onto the output ports: the server
// hands a port's buffer on as it stands, so a port left alone would repeat the last block
// to whoever records it. One silent cycle is waited for after the stream ran, once.
//
// Closing waits a moment for the server's answer: a server too busy to answer (seen with
// several clients closing together on a loaded machine) must not hold the end of a run, and
// it drops the client when the process ends anyway. A server already found not answering
// (a request unanswered, no cycle in a second) is not waited for at all.
//
// The run's MIDI input is a port of this client too, "midi in", registered when a MIDI
// input is asked for and kept for the session's life: a reopened stream leaves it alone,
// and it goes with the client. The audio path reads its events in the cycle (midi_callback).
//
// Threads: open, the ports, connect and close on the main thread or under the device
// state's lock; devices() from any non-audio thread (it reads the server's shared graph
// and asks the server nothing); stop_waiting() from any thread; playing() and the process
// callback on the audio thread. The graph and shutdown callbacks run on JACK's notification
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "norve/core/audio.hpp"
#include "norve/standalone/devices.hpp"
#include "norve/standalone/jack_block.hpp"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace norve_standalone {

// What a session's requests wait with between their looks at the server, on any thread: true
// when the run was asked to quit within the time (a quit signal is there). It leaves the
// signal for the run's own loop to take.
using QuitWait = std::function<bool(std::chrono::milliseconds)>;

// How a request to the server ended: answered, not within its time, or on a quit.
enum class ServerAnswer : uint8_t { Given, NotAnswered, Quit };

// No JACK server took the client: none runs where the JACK library looks for one.
struct NoServer {
    static constexpr const char* LINE = "no JACK server is running";
};
// The wait took a quit signal while the client was being opened.
struct QuitAsked {};

class JackSession {
public:
    using Opened = std::variant<std::unique_ptr<JackSession>, std::string, NoServer, QuitAsked>;
    // The session; or the line that says why there is none; or no server at all; or the
    // quit the wait saw. Without a wait, the pauses between tries simply sleep. The session
    // keeps the wait for every later request.
    static Opened open(const std::string& client_name, QuitWait wait = {});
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
    // No cycle runs the callback once this returns (a cycle under way is waited for), and
    // the output ports carry silence: a cycle has written it, or the server runs none.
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

    // The server went away, or dropped the client, while the session was open. When it
    // does, the process gets SIGTERM, so that a host waiting for its quit signal wakes up
    // and can tell why: gone_line() says what happened, in the server's words too.
    bool server_gone() const { return shared_->gone.load(); }
    std::string gone_line() const;

    // The other clients' MIDI output ports by full name, in the server's order.
    std::vector<std::string> midi_outputs() const;
    // Registers "midi in" (the first time) and connects the MIDI output port `source` to it,
    // by full name; from then on the cycle's events that belong to the channel (0 every
    // channel, 1..16 one) reach midi_callback. The line that says why not: a source that is
    // no other client's MIDI output port is "not available".
    std::optional<std::string> open_midi_input(const std::string& source, uint32_t channel);
    // Audio thread, inside a cycle (an AudioPath's MidiSource): the cycle's events on
    // "midi in", none before it is open.
    static size_t midi_callback(void* session, uint32_t frames, std::span<norve_core::MidiEvent> out);

    // The run ends: a request under way stops being waited for at once, and no request is
    // made from now on (the close still waits its moment). Any thread.
    void stop_waiting() { quit_.store(true); }
    // A request ended on a quit (the wait saw one, or stop_waiting() was called): the line
    // it returned says so, and the run is ending.
    bool quit_asked() const { return quit_.load(); }

    // Audio thread: the server's transport is rolling.
    bool playing() const;
    static bool playing_callback(void* session) { return static_cast<JackSession*>(session)->playing(); }

private:
    struct Ports;
    struct Client;
    // What JACK's threads reach through the callbacks. Shared with the thread that closes
    // the client, so that it outlives a close the server never answers.
    struct Shared {
        std::atomic<bool> gone{false};
        // Why, as the server put it (written once, before `gone` is set).
        uint32_t gone_status = 0;
        char gone_reason[256] = {};
        std::atomic<Ports*> ports{nullptr};  // the stream's registered ports, when set
        std::atomic<bool> running{false};    // the process callback runs the stream's callback
        std::atomic<int> in_cycle{0};        // process callbacks under way
        std::atomic<uint64_t> silent_cycles{0};  // cycles that wrote silence onto the ports
        std::atomic<uint64_t> cycles{0};         // process callbacks begun
        std::mutex graph_lock;
        std::function<void()> graph_changed;
    };
    JackSession(jack_client_t* client, std::string name, QuitWait wait);
    // One request on a thread of its own, which holds the client while it runs (see
    // ask_server in the source); `late` runs there when the answer came after the give-up.
    ServerAnswer ask(std::function<void(jack_client_t*)> request, std::function<void()> late = {}) const;
    static int process(uint32_t frames, void* shared);
    static void run_cycle(uint32_t frames, Shared& shared);
    static void graph_changed(void* shared);
    // Stops the stream's callback; no cycle runs it once this returns.
    void stop_callback();

    jack_client_t* client_;  // for what asks the server nothing, while the session lives
    std::string name_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<Client> owner_;  // the session's hold on the client
    QuitWait wait_;
    mutable std::atomic<bool> quit_{false};
    // The last request went unanswered, or a halt saw no cycle: the close does not wait.
    mutable std::atomic<bool> unanswered_{false};
    std::unique_ptr<Ports> ports_;  // owned here, main thread
    bool silenced_ = true;          // no cycle ran the stream since the ports last carried silence
    // "midi in" once registered, with its channel; read by the audio thread.
    std::atomic<jack_port_t*> midi_port_{nullptr};
    std::atomic<uint32_t> midi_channel_{0};
};

// Whether a request to a JACK server is still on a thread of its own inside the JACK library
// (or about to enter it): a server that hangs holds it there.
bool jack_requests_under_way();

// Whether a JACK server's socket is where JACK's own server makes it: a server is there to
// be asked again when it refuses a client. Asks the server nothing.
bool jack_server_running();

// The line for a client the server stopped serving: `status` and `reason` as the server's
// shutdown notice gave them (zero and empty when it gave none).
std::string jack_gone_line(uint32_t status, const std::string& reason);

// The words for a JACK status (the bits jack_client_open reports), joined by ", ".
std::string jack_status_text(uint32_t status);

}  // namespace norve_standalone

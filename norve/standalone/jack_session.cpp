#include "norve/standalone/jack_session.hpp"

#include <signal.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "norve/standalone/jack_midi.hpp"
#include "norve/standalone/jack_order.hpp"

namespace norve_standalone {

struct JackSession::Ports {
    std::vector<jack_port_t*> inputs;
    std::vector<jack_port_t*> outputs;
    // The ports' buffers of the cycle under way, sized once here so the cycle only fills them.
    std::vector<const float*> input_buffers;
    std::vector<float*> output_buffers;
    JackBlock block;
    BlockCallback callback = nullptr;
    void* user = nullptr;
};

// The client, held by the session and by every request on its way; the last holder closes
// it (which also ends its callbacks) and, with it, lets go of what the callbacks reach.
struct JackSession::Client {
    jack_client_t* handle;
    std::shared_ptr<Shared> shared;
    ~Client() { jack_client_close(handle); }
};

namespace {

using namespace std::chrono_literals;

// How long a server that is there is asked again for the client, and the pause between
// the first tries (it doubles up to the longest).
constexpr auto ACCEPT_TIME = 5s;
constexpr auto FIRST_PAUSE = 50ms;
constexpr auto LONGEST_PAUSE = 500ms;

// The longest cycle a server runs (JACK's own limit); the stream's blocks are sized for it,
// so a change of the buffer size never needs them resized under a running cycle.
constexpr uint32_t LONGEST_CYCLE = 8192;

// How long the end of a session waits for the server to drop its client.
constexpr auto CLOSE_TIME = 750ms;

// How long a request waits for the server's answer: a healthy server answers within
// milliseconds, a loaded one within a second or so.
constexpr auto ANSWER_TIME = 5s;
// How often a request's wait looks for a quit signal.
constexpr auto QUIT_LOOK = 20ms;
// How long a halt waits for a cycle to write silence onto the ports. Only a server that
// runs no cycle makes it wait this long, and then nobody hears the ports anyway.
constexpr auto SILENCE_TIME = 1s;

using Answer = ServerAnswer;

// Requests on threads of their own that are inside the JACK library or about to enter it.
std::atomic<int> requests_under_way{0};

// What a request's wait watches for a quit: the wait (any thread), and the session's quit,
// which it sets when the wait saw one. Both may be absent.
struct Watch {
    const QuitWait& wait;
    std::atomic<bool>* quit;
};

// One request to the server on a thread of its own, waited for at most `time` and until a
// quit; none is made after a quit. The request owns what it touches (the client's hold among
// it); when the caller stopped waiting, the request's thread runs `late` once the answer
// comes, to take back what the server gave, before it drops the request and with it,
// possibly, the client's last hold (which closes the client there). The thread is counted
// until then.
Answer ask_server(std::function<void()> request, std::function<void()> late, const Watch& watch,
                  std::chrono::milliseconds time = ANSWER_TIME) {
    if (watch.quit != nullptr && watch.quit->load()) return Answer::Quit;
    struct Pending {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
        bool abandoned = false;
        std::function<void()> late;
    };
    auto pending = std::make_shared<Pending>();
    pending->late = std::move(late);
    requests_under_way.fetch_add(1);
    std::thread([pending, request = std::move(request)]() mutable {
        request();
        std::function<void()> clean_up;
        {
            std::lock_guard lock(pending->lock);
            pending->done = true;
            if (pending->abandoned) clean_up = std::move(pending->late);
        }
        pending->answered.notify_all();
        if (clean_up) clean_up();
        request = nullptr;
        requests_under_way.fetch_sub(1);
    }).detach();
    const auto give_up = std::chrono::steady_clock::now() + time;
    std::unique_lock lock(pending->lock);
    for (;;) {
        if (pending->done) return Answer::Given;
        const auto now = std::chrono::steady_clock::now();
        bool quit = watch.quit != nullptr && watch.quit->load();
        if (!quit && now >= give_up) {
            pending->abandoned = true;
            return Answer::NotAnswered;
        }
        if (!quit && watch.wait) {
            lock.unlock();
            quit = watch.wait(QUIT_LOOK);
            lock.lock();
            if (quit && watch.quit != nullptr) watch.quit->store(true);
        } else if (!quit) {
            pending->answered.wait_until(lock, std::min(give_up, now + QUIT_LOOK));
        }
        if (quit && !pending->done) {
            pending->abandoned = true;
            return Answer::Quit;
        }
    }
}

// The line for a request that did not end with the server's answer.
std::string unanswered(Answer answer, std::string_view what) {
    if (answer == Answer::Quit) return fmt::format("{} was given up as the program quits", what);
    return fmt::format("the JACK server is not answering: {} got no answer within {} seconds", what,
                       std::chrono::duration_cast<std::chrono::seconds>(ANSWER_TIME).count());
}

// A pause between tries; true when the wait took a quit signal.
bool pause_for(std::chrono::milliseconds pause, const QuitWait& wait) {
    if (wait) return wait(pause);
    std::this_thread::sleep_for(pause);
    return false;
}

void quiet(const char*) {}

// The library's own chatter ("cannot connect to server socket" when none runs) is not for
// our users: the host says in its own words what it found.
void silence_library() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
}

struct StatusWord {
    JackStatus bit;
    const char* words;
};
constexpr StatusWord STATUS_WORDS[] = {
    {JackFailure, "the request failed"},
    {JackInvalidOption, "an option was not understood"},
    {JackNameNotUnique, "the name is taken"},
    {JackServerStarted, "a server was started"},
    {JackServerFailed, "the server could not be reached"},
    {JackServerError, "the server did not answer in time"},
    {JackNoSuchClient, "no such client"},
    {JackLoadFailure, "an internal client could not be loaded"},
    {JackInitFailure, "the client could not be set up"},
    {JackShmFailure, "the shared memory could not be reached"},
    {JackVersionError, "the server speaks another protocol version"},
    {JackBackendError, "the server's audio driver failed"},
    {JackClientZombie, "the client was dropped as too slow"},
};

std::vector<Device> list_devices(jack_client_t* client, std::string_view own) {
    std::vector<Device> out;
    const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    if (names == nullptr) return out;
    const uint32_t rate = jack_get_sample_rate(client);
    bool default_input = false, default_output = false;
    for (const char** p = names; *p != nullptr; ++p) {
        const std::string_view port = *p;
        const size_t colon = port.find(':');
        jack_port_t* handle = jack_port_by_name(client, *p);
        if (colon == std::string_view::npos || handle == nullptr) continue;
        const std::string_view client_name = port.substr(0, colon);
        if (client_name == own) continue;
        auto device = std::find_if(out.begin(), out.end(), [&](const Device& d) { return d.name == client_name; });
        if (device == out.end()) {
            out.push_back({std::string(client_name), 0, 0, rate, false, false, {}, {}});
            device = out.end() - 1;
        }
        const int flags = jack_port_flags(handle);
        const bool records = (flags & JackPortIsOutput) != 0;  // the client plays it out: an input of ours
        (records ? device->input_ports : device->output_ports).emplace_back(port);
        if ((flags & JackPortIsPhysical) != 0) {
            bool& taken = records ? default_input : default_output;
            if (!taken) (records ? device->default_input : device->default_output) = taken = true;
        }
    }
    jack_free(names);
    for (auto& d : out) {
        d.inputs = static_cast<uint32_t>(d.input_ports.size());
        d.outputs = static_cast<uint32_t>(d.output_ports.size());
    }
    return out;
}

}  // namespace

std::string jack_status_text(uint32_t status) {
    std::string out;
    for (const auto& s : STATUS_WORDS) {
        if ((status & s.bit) == 0) continue;
        if (!out.empty()) out += ", ";
        out += s.words;
    }
    return out.empty() ? fmt::format("status {:#x}", status) : out;
}

bool jack_requests_under_way() { return requests_under_way.load() > 0; }

bool jack_server_running() {
    // The server listens on jack_<server name>_<user id>_0 in its folder of shared memory.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string socket = fmt::format("/dev/shm/jack_{}_{}_0", server && *server ? server : "default", ::getuid());
    std::error_code ec;
    return std::filesystem::is_socket(socket, ec);
}

std::string jack_gone_line(uint32_t status, const std::string& reason) {
    std::string line = (status & JackClientZombie) != 0 ? "the JACK server dropped the client for being too slow"
                                                         : "the JACK server has stopped";
    if (!reason.empty()) line += fmt::format(" (the server said: {})", reason);
    return line;
}

JackSession::Opened JackSession::open(const std::string& client_name, QuitWait wait) {
    silence_library();
    const auto give_up = std::chrono::steady_clock::now() + ACCEPT_TIME;
    auto pause = FIRST_PAUSE;
    jack_client_t* client = nullptr;
    for (;;) {
        auto opened = std::make_shared<jack_client_t*>(nullptr);
        auto status = std::make_shared<jack_status_t>();
        const Answer answer = ask_server(
            [opened, status, client_name] {
                *opened = jack_client_open(client_name.c_str(), JackNoStartServer, status.get());
            },
            [opened] {
                if (*opened != nullptr) jack_client_close(*opened);
            },
            {wait, nullptr});
        if (answer == Answer::Quit) return QuitAsked{};
        if (answer == Answer::NotAnswered) return unanswered(answer, fmt::format("the client {}", client_name));
        client = *opened;
        if (client != nullptr) break;
        // No socket: no server to wait for (a server the socket does not show still gets
        // the one try above).
        if (!jack_server_running()) return NoServer{};
        if (std::chrono::steady_clock::now() >= give_up)
            return fmt::format("the JACK server did not accept the client {} ({})", client_name,
                               jack_status_text(*status));
        if (pause_for(pause, wait)) return QuitAsked{};
        pause = std::min<std::chrono::milliseconds>(pause * 2, LONGEST_PAUSE);
    }
    std::unique_ptr<JackSession> session(new JackSession(client, jack_get_client_name(client), std::move(wait)));
    Shared* shared = session->shared_.get();
    jack_on_info_shutdown(
        client,
        [](jack_status_t status, const char* reason, void* context) {
            auto& shared = *static_cast<Shared*>(context);
            as_jack_notification([&] {
                if (!shared.gone.load()) {
                    shared.gone_status = status;
                    if (reason != nullptr) std::strncpy(shared.gone_reason, reason, sizeof(shared.gone_reason) - 1);
                }
                shared.gone.store(true);
            });
            ::kill(::getpid(), SIGTERM);
        },
        shared);
    jack_set_process_callback(client, &JackSession::process, shared);
    jack_set_client_registration_callback(
        client, [](const char*, int, void* context) { graph_changed(context); }, shared);
    jack_set_port_registration_callback(
        client, [](jack_port_id_t, int, void* context) { graph_changed(context); }, shared);
    handed_to_jack();
    auto activated = std::make_shared<int>(-1);
    const Answer answer = session->ask([activated](jack_client_t* c) { *activated = jack_activate(c); });
    if (answer == Answer::Quit) return QuitAsked{};
    if (answer == Answer::NotAnswered)
        return unanswered(answer, fmt::format("the activation of the client {}", client_name));
    if (*activated != 0) return fmt::format("the JACK server did not activate the client {}", client_name);
    return session;
}

JackSession::JackSession(jack_client_t* client, std::string name, QuitWait wait)
    : client_(client), name_(std::move(name)), owner_(std::make_shared<Client>(client, shared_)), wait_(std::move(wait)) {}

ServerAnswer JackSession::ask(std::function<void(jack_client_t*)> request, std::function<void()> late) const {
    const Answer answer = ask_server([owner = owner_, request = std::move(request)] { request(owner->handle); },
                                     std::move(late), {wait_, &quit_});
    if (answer != Answer::Quit) unanswered_.store(answer == Answer::NotAnswered);
    return answer;
}

std::string JackSession::gone_line() const {
    return jack_gone_line(shared_->gone_status, shared_->gone_reason);
}

JackSession::~JackSession() {
    on_graph_change({});
    halt();
    // No cycle reaches the ports from here on; closing drops them with the client.
    shared_->ports.store(nullptr);
    while (shared_->in_cycle.load() != 0) std::this_thread::sleep_for(100us);
    ports_.reset();
    // The session lets the client go: its last holder closes it, this request or one the
    // server has not answered yet. Only a server that answers is waited for.
    ask_server([owner = std::move(owner_)]() mutable { owner.reset(); }, {}, {{}, nullptr},
               unanswered_.load() ? 0ms : std::chrono::duration_cast<std::chrono::milliseconds>(CLOSE_TIME));
}

uint32_t JackSession::sample_rate() const { return jack_get_sample_rate(client_); }
uint32_t JackSession::buffer_size() const { return jack_get_buffer_size(client_); }

std::vector<Device> JackSession::devices() const { return list_devices(client_, name_); }

std::optional<std::string> JackSession::open_ports(uint32_t inputs, uint32_t outputs) {
    close_ports();
    // Registered in one request: the outputs first, then the inputs; none is left when one
    // is refused. The request owns what it fills, should the server answer late.
    struct Registered {
        std::vector<jack_port_t*> outputs, inputs;
        std::string refused;
    };
    auto registered = std::make_shared<Registered>();
    const auto unregister = [registered, client = client_] {
        for (auto* list : {&registered->outputs, &registered->inputs})
            for (jack_port_t* p : *list) jack_port_unregister(client, p);
    };
    const Answer answer = ask(
        [registered, unregister, inputs, outputs](jack_client_t* client) {
            const struct {
                std::vector<jack_port_t*>& list;
                uint32_t count;
                const char* stem;
                unsigned long flags;
            } sides[] = {{registered->outputs, outputs, "outport", JackPortIsOutput},
                         {registered->inputs, inputs, "inport", JackPortIsInput}};
            for (const auto& side : sides) {
                for (uint32_t c = 0; c < side.count; ++c) {
                    const std::string name = fmt::format("{} {}", side.stem, c);
                    jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, side.flags, 0);
                    if (port == nullptr) {
                        unregister();
                        registered->refused = name;
                        return;
                    }
                    side.list.push_back(port);
                }
            }
        },
        // Ports registered after the give-up are taken back, so that a later try can have
        // their names.
        unregister);
    if (answer != Answer::Given) return unanswered(answer, fmt::format("the registration of the ports of {}", name_));
    if (!registered->refused.empty())
        return fmt::format("the JACK server did not register the port {}:{}", name_, registered->refused);
    auto ports = std::make_unique<Ports>();
    ports->outputs = std::move(registered->outputs);
    ports->inputs = std::move(registered->inputs);
    ports->input_buffers.assign(inputs, nullptr);
    ports->output_buffers.assign(outputs, nullptr);
    ports->block.configure(inputs, outputs, std::max(LONGEST_CYCLE, buffer_size()));
    ports_ = std::move(ports);
    // From the next cycle on, silence until the stream runs.
    silenced_ = true;
    shared_->ports.store(ports_.get());
    return std::nullopt;
}

void JackSession::run(BlockCallback callback, void* user) {
    if (!ports_) return;
    stop_callback();
    ports_->callback = callback;
    ports_->user = user;
    silenced_ = false;
    shared_->running.store(true);
}

void JackSession::stop_callback() {
    shared_->running.store(false);
    // A cycle that began before the store may still be running the callback; one that
    // begins after it sees it stopped. Cycles are short and never wait, so this is a brief
    // spin.
    while (shared_->in_cycle.load() != 0) std::this_thread::sleep_for(100us);
}

void JackSession::halt() {
    stop_callback();
    if (!ports_ || shared_->gone.load() || silenced_) return;
    // Every cycle from now on writes silence; one must have run before the ports go, or the
    // server would hand their last block on again.
    const uint64_t before = shared_->silent_cycles.load();
    const auto give_up = std::chrono::steady_clock::now() + SILENCE_TIME;
    while (shared_->silent_cycles.load() == before && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(200us);
    unanswered_.store(shared_->silent_cycles.load() == before);
    silenced_ = true;
}

void JackSession::close_ports() {
    halt();
    if (!ports_) return;
    shared_->ports.store(nullptr);
    while (shared_->in_cycle.load() != 0) std::this_thread::sleep_for(100us);
    if (!shared_->gone.load()) {
        // Removed in one request, which owns the list; a server that does not answer drops
        // them with the client.
        auto list = std::make_shared<std::vector<jack_port_t*>>(ports_->outputs);
        list->insert(list->end(), ports_->inputs.begin(), ports_->inputs.end());
        ask([list](jack_client_t* client) {
            for (jack_port_t* p : *list) jack_port_unregister(client, p);
        });
    }
    ports_.reset();
}

int JackSession::process(uint32_t frames, void* context) {
    as_jack_callback([frames, &shared = *static_cast<Shared*>(context)] { run_cycle(frames, shared); });
    return 0;
}

void JackSession::run_cycle(uint32_t frames, Shared& shared) {
    shared.in_cycle.fetch_add(1);
    shared.cycles.fetch_add(1, std::memory_order_release);
    if (Ports* p = shared.ports.load()) {
        for (size_t c = 0; c < p->outputs.size(); ++c)
            p->output_buffers[c] = static_cast<float*>(jack_port_get_buffer(p->outputs[c], frames));
        if (shared.running.load()) {
            for (size_t c = 0; c < p->inputs.size(); ++c)
                p->input_buffers[c] = static_cast<const float*>(jack_port_get_buffer(p->inputs[c], frames));
            p->block.process(p->input_buffers, p->output_buffers, frames, p->callback, p->user);
        } else {
            JackBlock::silence(p->output_buffers, frames);
            shared.silent_cycles.fetch_add(1);
        }
    }
    shared.in_cycle.fetch_sub(1);
}

void JackSession::graph_changed(void* context) {
    auto& shared = *static_cast<Shared*>(context);
    as_jack_notification([&shared] {
        std::lock_guard lock(shared.graph_lock);
        if (shared.graph_changed) shared.graph_changed();
    });
}

void JackSession::on_graph_change(std::function<void()> changed) {
    std::lock_guard lock(shared_->graph_lock);
    shared_->graph_changed = std::move(changed);
}

std::optional<std::string> JackSession::connect(const std::string& source, const std::string& destination) const {
    auto result = std::make_shared<int>(-1);
    const Answer answer = ask([result, source, destination](jack_client_t* client) {
        *result = jack_connect(client, source.c_str(), destination.c_str());
    });
    if (answer != Answer::Given) return unanswered(answer, fmt::format("the connection of {} to {}", source, destination));
    if (*result == 0 || *result == EEXIST) return std::nullopt;
    return fmt::format("{} could not be connected to {}", source, destination);
}

bool JackSession::playing() const { return jack_transport_query(client_, nullptr) == JackTransportRolling; }

std::vector<std::string> JackSession::midi_outputs() const { return list_jack_midi_outputs(client_, name_); }

std::optional<std::string> JackSession::open_midi_input(const std::string& source, uint32_t channel) {
    const auto sources = midi_outputs();
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
        return fmt::format("the MIDI input {} is not available", source);
    midi_channel_.store(channel);
    if (midi_port_.load() == nullptr) {
        auto port = std::make_shared<jack_port_t*>(nullptr);
        const Answer answer = ask(
            [port](jack_client_t* client) {
                *port = jack_port_register(client, "midi in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            },
            [port, client = client_] {
                if (*port != nullptr) jack_port_unregister(client, *port);
            });
        if (answer != Answer::Given) return unanswered(answer, fmt::format("the registration of {}:midi in", name_));
        if (*port == nullptr) return fmt::format("the JACK server did not register the port {}:midi in", name_);
        midi_port_.store(*port);
    }
    return connect(source, fmt::format("{}:midi in", name_));
}

size_t JackSession::midi_callback(void* session, uint32_t frames, std::span<norve_core::MidiEvent> out) {
    const auto& self = *static_cast<const JackSession*>(session);
    jack_port_t* port = self.midi_port_.load();
    if (port == nullptr) return 0;
    return read_jack_midi(jack_port_get_buffer(port, frames), self.midi_channel_.load(), out);
}

}  // namespace norve_standalone

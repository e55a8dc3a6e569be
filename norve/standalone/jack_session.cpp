#include "norve/standalone/jack_session.hpp"

#include <signal.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string_view>
#include <thread>

#include <fmt/format.h>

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
constexpr auto CLOSE_TIME = 1s;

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

bool jack_server_running() {
    // The server listens on jack_<server name>_<user id>_0 in its folder of shared memory.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string socket = fmt::format("/dev/shm/jack_{}_{}_0", server && *server ? server : "default", ::getuid());
    std::error_code ec;
    return std::filesystem::is_socket(socket, ec);
}

std::variant<std::unique_ptr<JackSession>, std::string> JackSession::open(const std::string& client_name) {
    silence_library();
    const auto give_up = std::chrono::steady_clock::now() + ACCEPT_TIME;
    auto pause = FIRST_PAUSE;
    jack_client_t* client = nullptr;
    for (;;) {
        jack_status_t status{};
        client = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
        if (client != nullptr) break;
        // No socket: no server to wait for (a server the socket does not show still gets
        // the one try above).
        if (!jack_server_running()) return std::string("no JACK server is running");
        if (std::chrono::steady_clock::now() >= give_up)
            return fmt::format("the JACK server did not accept the client {} ({})", client_name,
                               jack_status_text(status));
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, LONGEST_PAUSE);
    }
    std::unique_ptr<JackSession> session(new JackSession(client, jack_get_client_name(client)));
    Shared* shared = session->shared_.get();
    jack_on_shutdown(
        client,
        [](void* context) {
            static_cast<Shared*>(context)->gone.store(true);
            ::kill(::getpid(), SIGTERM);
        },
        shared);
    jack_set_process_callback(client, &JackSession::process, shared);
    jack_set_client_registration_callback(
        client, [](const char*, int, void* context) { graph_changed(context); }, shared);
    jack_set_port_registration_callback(
        client, [](jack_port_id_t, int, void* context) { graph_changed(context); }, shared);
    if (jack_activate(client) != 0) return fmt::format("the JACK server did not activate the client {}", client_name);
    return session;
}

JackSession::JackSession(jack_client_t* client, std::string name) : client_(client), name_(std::move(name)) {}

JackSession::~JackSession() {
    on_graph_change({});
    halt();
    // Closing deactivates the client and drops its ports with it. The closing thread keeps
    // what the callbacks reach, and the ports, for as long as the close takes.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    std::thread([client = client_, shared = shared_, ports = std::shared_ptr<Ports>(std::move(ports_)), closed] {
        jack_client_close(client);
        closed->set_value();
    }).detach();
    done.wait_for(CLOSE_TIME);
}

uint32_t JackSession::sample_rate() const { return jack_get_sample_rate(client_); }
uint32_t JackSession::buffer_size() const { return jack_get_buffer_size(client_); }

std::vector<Device> JackSession::devices() const { return list_devices(client_, name_); }

std::optional<std::string> JackSession::open_ports(uint32_t inputs, uint32_t outputs) {
    close_ports();
    auto ports = std::make_unique<Ports>();
    const struct {
        std::vector<jack_port_t*>& list;
        uint32_t count;
        const char* stem;
        unsigned long flags;
    } sides[] = {{ports->outputs, outputs, "outport", JackPortIsOutput}, {ports->inputs, inputs, "inport", JackPortIsInput}};
    for (const auto& side : sides) {
        for (uint32_t c = 0; c < side.count; ++c) {
            const std::string name = fmt::format("{} {}", side.stem, c);
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, side.flags, 0);
            if (port == nullptr) {
                for (auto* list : {&ports->outputs, &ports->inputs})
                    for (jack_port_t* p : *list) jack_port_unregister(client_, p);
                return fmt::format("the JACK server did not register the port {}:{}", name_, name);
            }
            side.list.push_back(port);
        }
    }
    ports->input_buffers.assign(inputs, nullptr);
    ports->output_buffers.assign(outputs, nullptr);
    ports->block.configure(inputs, outputs, std::max(LONGEST_CYCLE, buffer_size()));
    ports_ = std::move(ports);
    return std::nullopt;
}

void JackSession::run(BlockCallback callback, void* user) {
    if (!ports_) return;
    halt();
    ports_->callback = callback;
    ports_->user = user;
    shared_->running.store(ports_.get());
}

void JackSession::halt() {
    shared_->running.store(nullptr);
    // A cycle that began before the store may still be using the ports; one that begins
    // after it sees none. Cycles are short and never wait, so this is a brief spin.
    while (shared_->in_cycle.load() != 0) std::this_thread::sleep_for(100us);
}

void JackSession::close_ports() {
    halt();
    if (!ports_) return;
    if (!shared_->gone.load()) {
        for (auto* list : {&ports_->outputs, &ports_->inputs})
            for (jack_port_t* p : *list) jack_port_unregister(client_, p);
    }
    ports_.reset();
}

int JackSession::process(uint32_t frames, void* context) {
    auto& shared = *static_cast<Shared*>(context);
    shared.in_cycle.fetch_add(1);
    shared.cycles.fetch_add(1, std::memory_order_release);
    if (Ports* p = shared.running.load()) {
        for (size_t c = 0; c < p->inputs.size(); ++c)
            p->input_buffers[c] = static_cast<const float*>(jack_port_get_buffer(p->inputs[c], frames));
        for (size_t c = 0; c < p->outputs.size(); ++c)
            p->output_buffers[c] = static_cast<float*>(jack_port_get_buffer(p->outputs[c], frames));
        p->block.process(p->input_buffers, p->output_buffers, frames, p->callback, p->user);
    }
    shared.in_cycle.fetch_sub(1);
    return 0;
}

void JackSession::graph_changed(void* context) {
    auto& shared = *static_cast<Shared*>(context);
    std::lock_guard lock(shared.graph_lock);
    if (shared.graph_changed) shared.graph_changed();
}

void JackSession::on_graph_change(std::function<void()> changed) {
    std::lock_guard lock(shared_->graph_lock);
    shared_->graph_changed = std::move(changed);
}

std::optional<std::string> JackSession::connect(const std::string& source, const std::string& destination) const {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    if (result == 0 || result == EEXIST) return std::nullopt;
    return fmt::format("{} could not be connected to {}", source, destination);
}

bool JackSession::playing() const { return jack_transport_query(client_, nullptr) == JackTransportRolling; }

}  // namespace norve_standalone

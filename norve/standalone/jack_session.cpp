#include "norve/standalone/jack_session.hpp"

#include <signal.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

namespace norve_standalone {

namespace {

void quiet(const char*) {}

// The library's own chatter ("cannot connect to server socket" when none runs) is not for
// our users: the host says in its own words what it found.
void silence_library() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
}

std::vector<Device> list_devices(jack_client_t* client) {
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

std::unique_ptr<JackSession> JackSession::open(const std::string& client_name) {
    silence_library();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (client == nullptr) return nullptr;
    std::unique_ptr<JackSession> session(new JackSession(client));
    jack_on_shutdown(
        client,
        [](void* self) {
            static_cast<JackSession*>(self)->gone_.store(true);
            ::kill(::getpid(), SIGTERM);
        },
        session.get());
    // Activated (with no ports) so that the server's shutdown reaches it.
    jack_activate(client);
    return session;
}

JackSession::~JackSession() { jack_client_close(client_); }

uint32_t JackSession::sample_rate() const { return jack_get_sample_rate(client_); }
uint32_t JackSession::buffer_size() const { return jack_get_buffer_size(client_); }

std::vector<Device> JackSession::devices() const { return list_devices(client_); }

std::optional<std::string> JackSession::free_client_name(const std::string& base) const {
    for (int n = 0; n < 100; ++n) {
        const std::string name = n == 0 ? base : fmt::format("{}-{:02}", base, n);
        char* uuid = jack_get_uuid_for_client_name(client_, name.c_str());
        if (uuid == nullptr) return name;
        jack_free(uuid);
    }
    return std::nullopt;
}

std::optional<std::string> JackSession::connect(const std::string& source, const std::string& destination) const {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    if (result == 0 || result == EEXIST) return std::nullopt;
    return fmt::format("{} could not be connected to {}", source, destination);
}

bool JackSession::playing() const { return jack_transport_query(client_, nullptr) == JackTransportRolling; }

bool jack_server_running() { return JackSession::open("norve-probe") != nullptr; }

std::vector<Device> jack_devices() {
    silence_library();
    jack_status_t status{};
    jack_client_t* client = jack_client_open("norve-probe", JackNoStartServer, &status);
    if (client == nullptr) return {};
    auto devices = list_devices(client);
    jack_client_close(client);
    return devices;
}

}  // namespace norve_standalone

#include "norve/standalone/jack_session.hpp"

#include <signal.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/transport.h>

namespace norve_standalone {

namespace {
void quiet(const char*) {}
}  // namespace

std::unique_ptr<JackSession> JackSession::open(const std::string& client_name) {
    // The library's own chatter ("cannot connect to server socket" when none runs) is not
    // for our users: the host says in its own words what it found.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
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

std::vector<std::string> JackSession::ports() const {
    std::vector<std::string> out;
    const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    if (names == nullptr) return out;
    for (const char** p = names; *p != nullptr; ++p) out.emplace_back(*p);
    jack_free(names);
    return out;
}

bool JackSession::playing() const { return jack_transport_query(client_, nullptr) == JackTransportRolling; }

bool jack_server_running() { return JackSession::open("norve-probe") != nullptr; }

}  // namespace norve_standalone

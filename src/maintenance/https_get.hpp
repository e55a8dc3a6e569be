// One HTTPS GET for the product's small downloads (the update notice).
//
// The peer is always verified: its certificate chain against Debian's trust store
// ("/etc/ssl/certs") and its name against the address; nothing here can turn that off.
// Only https is spoken, also when the server redirects. Proxies come from the environment
// (https_proxy/HTTPS_PROXY, all_proxy/ALL_PROXY, no_proxy/NO_PROXY). No User-Agent header is
// sent, no signal is used for the time-out, and the whole call (connection, TLS, redirects
// and body) is bounded by the time-out; a stop requested through the request's token ends
// it at once. Blocks the calling thread: never the editor's or the audio thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace https {

struct Request {
    std::string url;
    std::chrono::milliseconds timeout{3000};
    size_t body_limit = 4097;
    // Tests only: a PEM file of one more authority to trust beside the system's.
    std::optional<std::filesystem::path> extra_authority;
    // A stop requested here abandons the call wherever it is (resolving, connecting, in the
    // TLS handshake, reading); the call then gives nothing.
    std::stop_token stop;
};

struct Response {
    long status = 0;   // the final response's status
    std::string body;  // at most body_limit bytes: a longer body is cut there and not read on
    bool operator==(const Response&) const = default;
};

// Sets up the client's libraries (OpenSSL, then libcurl) for the process, once; later calls
// do nothing. get() calls it too, but a caller that starts a thread for get() calls it
// first, on its own thread, so that no set-up runs on a thread the process's exit may
// overtake. OpenSSL set up here never tears itself down at exit: its exit handler would free
// what a request still running uses, and the system takes everything back anyway. (Where
// the host set OpenSSL up first, its handler was registered before the product's threads
// existed, and exit handlers run in reverse: the threads are joined before it runs.)
void set_up();

// Nothing when the call failed: no connection, a refused certificate, the time-out, a
// scheme other than https, a stop.
std::optional<Response> get(const Request& request);

}  // namespace https

#include "maintenance/https_get.hpp"

#include <mutex>

#include <curl/curl.h>
#include <openssl/crypto.h>

namespace https {

namespace {

constexpr const char* TRUST_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* TRUST_FOLDER = "/etc/ssl/certs";
constexpr long MAX_REDIRECTS = 5;

struct Sink {
    std::string* body;
    size_t limit;
    bool cut = false;
};

size_t keep_body(char* data, size_t size, size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    const size_t bytes = size * count;
    const size_t room = sink.limit - sink.body->size();
    if (bytes > room) {
        // Enough to know the body is too long; stop reading the rest.
        sink.body->append(data, room);
        sink.cut = true;
        return 0;
    }
    sink.body->append(data, bytes);
    return bytes;
}

struct Handle {
    CURL* curl = curl_easy_init();
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

struct Multi {
    CURLM* multi = curl_multi_init();
    ~Multi() {
        if (multi) curl_multi_cleanup(multi);
    }
};

// Runs the transfer on a multi handle, whose every wait a requested stop cuts short. The
// transfer's result; nothing when it was stopped or could not run.
std::optional<CURLcode> perform(CURL* curl, const std::stop_token& stop) {
    Multi handle;
    CURLM* multi = handle.multi;
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) return std::nullopt;
    std::optional<CURLcode> result;
    {
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        while (!result && !stop.stop_requested()) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            if (!result && running == 0) break;
            if (!result && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    if (stop.stop_requested()) return std::nullopt;
    return result;
}

}  // namespace

void set_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

std::optional<Response> get(const Request& request) {
    set_up();
    Handle handle;
    CURL* curl = handle.curl;
    if (!curl) return std::nullopt;
    Response response;
    Sink sink{&response.body, request.body_limit};
    const std::string authority = request.extra_authority ? request.extra_authority->string() : TRUST_BUNDLE;

    bool set = true;
    auto option = [&](CURLoption name, auto value) { set = set && curl_easy_setopt(curl, name, value) == CURLE_OK; };
    option(CURLOPT_URL, request.url.c_str());
    option(CURLOPT_PROTOCOLS_STR, "https");
    option(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // A name still being resolved when the call ends (time-out or stop) is left to the
    // resolver's own thread instead of waited for: the system resolver has no time-out of
    // ours, and the call must end when it is told.
    option(CURLOPT_QUICK_EXIT, 1L);
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    option(CURLOPT_CAINFO, authority.c_str());
    option(CURLOPT_CAPATH, TRUST_FOLDER);
    option(CURLOPT_WRITEFUNCTION, &keep_body);
    option(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    if (!set) return std::nullopt;

    const auto result = perform(curl, request.stop);
    if (!result) return std::nullopt;
    if (*result != CURLE_OK && !(*result == CURLE_WRITE_ERROR && sink.cut)) return std::nullopt;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) return std::nullopt;
    return response;
}

}  // namespace https

#include "maintenance/https_get.hpp"

#include <mutex>

#include <curl/curl.h>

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

}  // namespace

std::optional<Response> get(const Request& request) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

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
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    option(CURLOPT_CAINFO, authority.c_str());
    option(CURLOPT_CAPATH, TRUST_FOLDER);
    option(CURLOPT_WRITEFUNCTION, &keep_body);
    option(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    if (!set) return std::nullopt;

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && sink.cut)) return std::nullopt;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) return std::nullopt;
    return response;
}

}  // namespace https

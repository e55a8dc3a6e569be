// The HTTPS client against a real TLS server on 127.0.0.1 that the test runs on a thread of
// its own, with an authority and server certificates made by OpenSSL at run time: what a
// request carries, statuses and long bodies, the time-out, and that the peer is verified
// (an unknown authority and a certificate for another host are refused), and proxies from
// the environment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "maintenance/https_get.hpp"
#include "maintenance/release_notice.hpp"
#include "support/temp_folder.hpp"

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void add_extension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key: self-signed for an authority (no issuer), else signed by issuer.
Cert make_certificate(EVP_PKEY* key, const char* common_name, const char* alt_names, X509* issuer,
                      EVP_PKEY* issuer_key) {
    static long serial = 1;
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    if (issuer) {
        add_extension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), &context, NID_subject_alt_name, alt_names);
        add_extension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert.get(), &context, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    add_extension(cert.get(), &context, NID_subject_key_identifier, "hash");
    X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
    return cert;
}

// The test's own authority and two server identities it signed.
struct Authority {
    test_support::TempFolder folder;
    Key key{EVP_EC_gen("P-256")};
    Cert cert = make_certificate(key.get(), "Quorva test authority", nullptr, nullptr, nullptr);
    Key server_key{EVP_EC_gen("P-256")};
    Cert localhost = make_certificate(server_key.get(), "localhost", "DNS:localhost,IP:127.0.0.1", cert.get(), key.get());
    Cert other_host = make_certificate(server_key.get(), "other.example", "DNS:other.example", cert.get(), key.get());
    std::filesystem::path pem = folder / "authority.pem";

    Authority() {
        FILE* out = std::fopen(pem.c_str(), "w");
        PEM_write_X509(out, cert.get());
        std::fclose(out);
    }
};

// One server on 127.0.0.1 (an ephemeral port), one connection at a time, answering every
// request with `reply`, or, when reply is empty, never answering at all. It speaks TLS with
// the certificate given, plain HTTP without one. It stops and joins its thread when it
// goes away.
class Server {
public:
    Server(X509* cert, EVP_PKEY* key, std::string reply) : reply_(std::move(reply)) {
        if (cert) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(context_, cert);
            SSL_CTX_use_PrivateKey(context_, key);
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Server() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        if (context_) SSL_CTX_free(context_);
    }

    uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/release-notices/quorva-amp-pro.json") const {
        return fmt::format("{}://localhost:{}{}", context_ ? "https" : "http", port_, path);
    }
    std::vector<std::string> requests() const {
        const std::lock_guard guard(lock_);
        return requests_;
    }

private:
    // Waits until fd is readable or the server stops.
    bool readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (readable(listener_)) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            timeval limit{5, 0};  // a silent client cannot hold the server beyond this
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (context_) {
                SSL* tls = SSL_new(context_);
                SSL_set_fd(tls, connection);
                if (SSL_accept(tls) == 1) answer(tls, connection);
                SSL_free(tls);
            } else {
                answer(nullptr, connection);
            }
            ::close(connection);
        }
    }

    static int receive(SSL* tls, int connection, char* buffer, int size) {
        return tls ? SSL_read(tls, buffer, size) : static_cast<int>(::read(connection, buffer, size_t(size)));
    }

    void answer(SSL* tls, int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = receive(tls, connection, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
        }
        {
            const std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        if (reply_.empty()) {
            // Never answer; wait for the client to give up (or the test to end).
            while (readable(connection) && receive(tls, connection, buffer, sizeof buffer) > 0) {
            }
            return;
        }
        if (!tls) {
            (void)!::write(connection, reply_.data(), reply_.size());
            return;
        }
        SSL_write(tls, reply_.data(), static_cast<int>(reply_.size()));
        SSL_shutdown(tls);
    }

    std::string reply_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

std::string http_reply(std::string_view status, std::string_view body) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                       status, body.size(), body);
}

constexpr const char* PROXY_VARIABLES[] = {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                           "HTTP_PROXY", "http_proxy", "NO_PROXY",  "no_proxy"};

class HttpsGet : public ::testing::Test {
protected:
    // The machine's own proxy settings must not steer these requests. A client that hangs
    // up mid-reply must not end the test process either.
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        for (const char* name : PROXY_VARIABLES) ::unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : PROXY_VARIABLES) ::unsetenv(name);
    }

    std::optional<https::Response> get(const std::string& url, bool trust_test_authority = true) {
        https::Request request;
        request.url = url;
        request.body_limit = release_notice::BODY_LIMIT;
        if (trust_test_authority) request.extra_authority = authority.pem;
        return https::get(request);
    }

    Authority authority;
};

TEST_F(HttpsGet, CheckAgainstARealServer) {
    const std::string body = R"({"schemaVersion":1,"productId":"QuorvaAmpPro","currentVersion":"2.1.0"})";
    Server server(authority.localhost.get(), authority.server_key.get(), http_reply("200 OK", body));
    test_support::TempFolder folder;
    release_notice::Shared shared;
    release_notice::refresh(folder / "release-notice.json", server.url(), std::chrono::system_clock::now(), shared,
                            [&](const std::string& url) { return get(url); });
    EXPECT_EQ(release_notice::read_state(shared).version, "2.1.0");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /release-notices/quorva-amp-pro.json?first=ever HTTP/1.1\r\n"))
        << requests[0];
    std::string lower = requests[0];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("user-agent"), std::string::npos) << requests[0];
}

TEST_F(HttpsGet, StatusAndBodyLimit) {
    struct Case {
        std::string reply;
        long status;
        size_t body_size;
    };
    const Case cases[] = {
        {http_reply("404 Not Found", "missing"), 404, 7},
        {http_reply("500 Internal Server Error", ""), 500, 0},
        {http_reply("200 OK", std::string(4096, ' ')), 200, 4096},
        {http_reply("200 OK", std::string(100000, ' ')), 200, 4097},
    };
    for (const auto& c : cases) {
        Server server(authority.localhost.get(), authority.server_key.get(), c.reply);
        const auto response = get(server.url());
        ASSERT_TRUE(response) << c.status;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body.size(), c.body_size);
    }
}

TEST_F(HttpsGet, ServerThatNeverAnswersTimesOut) {
    Server server(authority.localhost.get(), authority.server_key.get(), "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(get(server.url()));
    EXPECT_EQ(server.requests().size(), 1u);
    std::printf("gave up after %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(HttpsGet, PeerIsAlwaysVerified) {
    Server good(authority.localhost.get(), authority.server_key.get(), http_reply("200 OK", "{}"));
    ASSERT_TRUE(get(good.url()));
    EXPECT_FALSE(get(good.url(), false)) << "an authority outside the trust store was accepted";

    Server wrong_name(authority.other_host.get(), authority.server_key.get(), http_reply("200 OK", "{}"));
    EXPECT_FALSE(get(wrong_name.url())) << "a certificate for another host was accepted";
    EXPECT_TRUE(wrong_name.requests().empty());
}

TEST_F(HttpsGet, OnlyHttps) {
    Server plain(nullptr, nullptr, http_reply("200 OK", "{}"));
    EXPECT_FALSE(get(plain.url()));
    EXPECT_TRUE(plain.requests().empty());
    // A redirect to plain http is not followed; one to https is.
    for (const bool secure : {false, true}) {
        Server target(secure ? authority.localhost.get() : nullptr, authority.server_key.get(),
                      http_reply("200 OK", "{}"));
        Server redirect(authority.localhost.get(), authority.server_key.get(),
                        fmt::format("HTTP/1.1 302 Found\r\nLocation: {}\r\nContent-Length: 0\r\n"
                                    "Connection: close\r\n\r\n",
                                    target.url("/moved")));
        const auto response = get(redirect.url());
        EXPECT_EQ(response.has_value(), secure);
        EXPECT_EQ(target.requests().size(), secure ? 1u : 0u);
        if (response) {
            EXPECT_EQ(response->status, 200);
        }
    }
}

TEST_F(HttpsGet, ProxiesComeFromTheEnvironment) {
    Server server(authority.localhost.get(), authority.server_key.get(), http_reply("200 OK", "{}"));
    // A port nobody listens on: bind one and close it again.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);

    ::setenv("HTTPS_PROXY", fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port)).c_str(), 1);
    EXPECT_FALSE(get(server.url()));
    EXPECT_TRUE(server.requests().empty());
    ::setenv("NO_PROXY", "localhost", 1);
    EXPECT_TRUE(get(server.url()));
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace

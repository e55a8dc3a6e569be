// A real TLS server on 127.0.0.1 for tests of the HTTPS client and the update check, run on a
// thread of its own, with an authority and server certificates made by OpenSSL at run time.
// Tests that include it link OpenSSL (quorva_link_test in cmake/parts/network.cmake).
#pragma once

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

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/temp_folder.hpp"

namespace test_https {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline void add_extension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key: self-signed for an authority (no issuer), else signed by issuer.
inline Cert make_certificate(EVP_PKEY* key, const char* common_name, const char* alt_names, X509* issuer,
                             EVP_PKEY* issuer_key) {
    static std::atomic<long> serial{1};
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
// the certificate given, plain HTTP without one. A server that answers slowly holds each
// connection for `hold` before its handshake (HOLD_UNTIL_HANGUP: until the client hangs up
// or the server stops), a client that hangs up meanwhile is let go. It stops and joins its
// thread when it goes away.
class Server {
public:
    static constexpr auto HOLD_UNTIL_HANGUP = std::chrono::steady_clock::duration::max();

    Server(X509* cert, EVP_PKEY* key, std::string reply, std::chrono::steady_clock::duration hold = {})
        : reply_(std::move(reply)), hold_(hold) {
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
        ::listen(listener_, 64);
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
    // Waits until `count` connections have been accepted; false when that has not happened
    // within the deadline (a guard against a hang, not a measure).
    bool wait_accepted(size_t count, std::chrono::seconds deadline = std::chrono::seconds(120)) {
        std::unique_lock guard(lock_);
        return accepted_changed_.wait_for(guard, deadline, [&] { return accepted_ >= count; });
    }
    size_t accepted() const {
        const std::lock_guard guard(lock_);
        return accepted_;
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

    // Holds a fresh connection for hold_; false when the client hung up meanwhile or the
    // server stops.
    bool held(int connection) {
        const auto start = std::chrono::steady_clock::now();
        const auto held_long_enough = [&] {
            return hold_ != HOLD_UNTIL_HANGUP && std::chrono::steady_clock::now() - start >= hold_;
        };
        while (!stop_ && !held_long_enough()) {
            pollfd p{connection, POLLRDHUP, 0};  // a hang-up, not the client's first bytes
            if (::poll(&p, 1, 20) > 0) return false;
        }
        return !stop_;
    }

    void serve() {
        while (readable(listener_)) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            {
                const std::lock_guard guard(lock_);
                ++accepted_;
            }
            accepted_changed_.notify_all();
            timeval limit{5, 0};  // a silent client cannot hold the server beyond this
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (hold_ == std::chrono::steady_clock::duration{} || held(connection)) {
                if (context_) {
                    SSL* tls = SSL_new(context_);
                    SSL_set_fd(tls, connection);
                    if (SSL_accept(tls) == 1) answer(tls, connection);
                    SSL_free(tls);
                } else {
                    answer(nullptr, connection);
                }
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
    std::chrono::steady_clock::duration hold_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::condition_variable accepted_changed_;
    size_t accepted_ = 0;
    std::vector<std::string> requests_;
    std::thread thread_;
};

inline std::string http_reply(std::string_view status, std::string_view body) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                       status, body.size(), body);
}

}  // namespace test_https

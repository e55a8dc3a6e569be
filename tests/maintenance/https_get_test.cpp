// The HTTPS client against a real TLS server on 127.0.0.1 that the test runs on a thread of
// its own (support/https_server.hpp): what a request carries, statuses and long bodies, the
// time-out, a stop that abandons a request, that the peer is verified (an unknown authority
// and a certificate for another host are refused), and proxies from the environment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "maintenance/https_get.hpp"
#include "maintenance/release_notice.hpp"
#include "support/https_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using test_https::Authority;
using test_https::http_reply;
using test_https::Server;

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
                            [&](const std::string& url, const std::stop_token&) { return get(url); });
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

// A stop abandons the request wherever it waits: in the TLS handshake with a server that
// holds the connection, for the answer of a server that never gives one, or before it began.
// The time-out is far longer than any test: only the stop can end these calls.
TEST_F(HttpsGet, AStopAbandonsTheRequest) {
    struct Case {
        const char* waiting;
        std::string reply;
        std::chrono::steady_clock::duration hold;
        bool stop_first;
    };
    const Case cases[] = {
        {"in the handshake", http_reply("200 OK", "{}"), Server::HOLD_UNTIL_HANGUP, false},
        {"for the answer", "", {}, false},
        {"not yet", http_reply("200 OK", "{}"), {}, true},
    };
    for (const auto& c : cases) {
        Server server(authority.localhost.get(), authority.server_key.get(), c.reply, c.hold);
        std::stop_source stop;
        if (c.stop_first) stop.request_stop();
        https::Request request;
        request.url = server.url();
        request.extra_authority = authority.pem;
        request.timeout = std::chrono::minutes(30);
        request.stop = stop.get_token();
        std::optional<https::Response> response{https::Response{}};
        std::thread caller([&] { response = https::get(request); });
        if (!c.stop_first) {
            ASSERT_TRUE(server.wait_accepted(1)) << c.waiting;
            stop.request_stop();
        }
        caller.join();
        EXPECT_FALSE(response.has_value()) << c.waiting;
        EXPECT_EQ(server.accepted(), c.stop_first ? 0u : 1u) << c.waiting;
    }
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

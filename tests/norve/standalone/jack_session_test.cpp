// The JACK session's answers when there is no server to take its client: none at all is
// told at once, and a server socket that does not answer (a server that is there but does
// not accept clients) is asked again before the run gives up with the server's status.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "norve/standalone/jack_session.hpp"
#include "support/scoped_env.hpp"

namespace {

using norve_standalone::JackSession;

std::string failure(const std::string& name) {
    auto opened = JackSession::open(name);
    if (auto* line = std::get_if<std::string>(&opened)) return *line;
    if (std::holds_alternative<norve_standalone::NoServer>(opened)) return norve_standalone::NoServer::LINE;
    return "opened";
}

TEST(StandaloneJackSession, StatusBitsAreToldInWords) {
    struct Case {
        uint32_t status;
        const char* text;
    };
    const Case cases[] = {
        {JackFailure | JackServerFailed, "the request failed, the server could not be reached"},
        {JackFailure | JackServerError, "the request failed, the server did not answer in time"},
        {JackNameNotUnique, "the name is taken"},
        {0x4000, "status 0x4000"},  // a bit of a later protocol
    };
    for (const Case& c : cases) EXPECT_EQ(norve_standalone::jack_status_text(c.status), c.text) << c.status;
}

// A client the server stopped serving says what happened, in the server's words too.
TEST(StandaloneJackSession, TheEndOfTheServerIsToldAsTheServerGaveIt) {
    struct Case {
        uint32_t status;
        const char* reason;
        const char* line;
    };
    const Case cases[] = {
        {JackFailure | JackClientZombie, "Client is being zombified",
         "the JACK server dropped the client for being too slow (the server said: Client is being zombified)"},
        {JackFailure | JackServerError, "JACK server has been closed",
         "the JACK server has stopped (the server said: JACK server has been closed)"},
        {0, "", "the JACK server has stopped"},
    };
    for (const Case& c : cases) EXPECT_EQ(norve_standalone::jack_gone_line(c.status, c.reason), c.line) << c.reason;
}

TEST(StandaloneJackSession, NoServerIsToldAndASilentServerIsAskedAgainThenToldWithItsStatus) {
    const std::string server = fmt::format("quorva-session-test-{}", ::getpid());
    test_support::ScopedEnv name("JACK_DEFAULT_SERVER", server);
    EXPECT_FALSE(norve_standalone::jack_server_running());
    EXPECT_EQ(failure("Quorva Amp Pro"), "no JACK server is running");

    // A socket where the server's would be that nobody listens on: the server is there as
    // far as its folder shows, and refuses every client.
    const std::string path = fmt::format("/dev/shm/jack_{}_{}_0", server, ::getuid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_TRUE(norve_standalone::jack_server_running());
    const std::string line = failure("Quorva Amp Pro");
    ::close(fd);
    std::filesystem::remove(path);
    EXPECT_EQ(line.rfind("the JACK server did not accept the client Quorva Amp Pro (", 0), 0u) << line;
    EXPECT_NE(line.find("the server could not be reached"), std::string::npos) << line;
}

}  // namespace

// The JACK session's answers when there is no server to take its client: none at all is
// told at once, and a server socket that does not answer (a server that is there but does
// not accept clients) is asked again before the run gives up with the server's status.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "norve/standalone/jack_session.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/jack_server.hpp"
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

// A server that shows no socket where JACK's own server keeps it (here one open to every
// user, whose socket name has no user id, as with a server of another make) is still found
// when no driver is named: the program asks the JACK library for its client, as any JACK
// client would, and lists that server's devices.
TEST(StandaloneJackSession, AServerTheLibraryReachesIsFoundWithoutItsUsualSocket) {
    if (!std::filesystem::exists("/usr/bin/jackd")) GTEST_SKIP() << "no jackd";
    // One test server at a time on the machine (see support/jack_server.hpp).
    const int lock = ::open("/tmp/quorva-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    test_support::TempFolder folder;
    const std::string server = fmt::format("quorva-open-{}", ::getpid());
    test_support::ScopedEnv name("JACK_DEFAULT_SERVER", server);
    test_support::ScopedEnv open_to_all("JACK_PROMISCUOUS_SERVER", std::string());
    test_support::ScopedEnv home("HOME", folder.path().string());
    const pid_t jackd = test_support::spawn({"/usr/bin/jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "128"},
                                            folder / "jackd.out", folder / "jackd.err", true);
    const bool up = test_support::wait_until("the server to take a client", [] {
        jack_status_t status{};
        jack_client_t* c = jack_client_open("probe", JackNoStartServer, &status);
        if (c) jack_client_close(c);
        return c != nullptr;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(50));
    EXPECT_FALSE(norve_standalone::jack_server_running()) << "the server's socket is where a usual one would be";
    const pid_t program = test_support::spawn({QUORVA_STANDALONE_PROGRAM, "--list-devices"}, folder / "out.txt",
                                              folder / "err.txt", true);
    const int status = test_support::wait_child(program, "the listing to end");
    ::kill(jackd, SIGTERM);
    test_support::wait_child(jackd, "the server to stop");
    ::close(lock);
    std::ifstream out(folder / "out.txt");
    const std::string listed{std::istreambuf_iterator<char>(out), {}};
    EXPECT_EQ(test_support::exit_code(status), 0);
    if (up) {
        EXPECT_EQ(listed.rfind("Audio devices (jack):\n  system: 2 in, 2 out", 0), 0u) << listed;
    }
}

}  // namespace

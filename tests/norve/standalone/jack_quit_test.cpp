// A quit while the JACK server does not answer (stopped mid-run, as a hung server is): the
// quit ends the wait of every kind of request at once instead of its few seconds, the program
// ends well before a request's own time would have run out, and what the server registers
// after the program stopped waiting is taken back once it answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>

#include "support/jack_clients.hpp"

namespace {

using namespace jack_clients;
using norve_standalone::JackSession;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

// The server stopped for as long as this lives.
struct StoppedServer {
    StoppedServer() { EXPECT_EQ(::kill(JackServer::pid(), SIGSTOP), 0); }
    ~StoppedServer() { ::kill(JackServer::pid(), SIGCONT); }
};

// Until no request is on its way.
bool requests_done() {
    return test_support::wait_until("the requests to the server to end", [] { return !norve_standalone::jack_requests_under_way(); });
}

// Each kind of request the session makes while it runs, made while the server is stopped and
// a quit comes 300 ms later. Ended by the quit, it says so; a wait that does not watch the quit
// would end only at its own time, as not answering. Once the server answers again, the ports
// it registered late are gone. A row a test case (and a server) of its own.
struct Request {
    const char* name;
    bool ports_first;  // the stream's ports registered while the server runs
    std::optional<std::string> (*ask)(JackSession&);
    const char* given_up;  // the line it ends with; null when it has none
    size_t ports_left;     // the program's ports once the server answered: the stream's that stay
};
const Request REQUESTS[] = {
    {"registration", false, [](JackSession& s) { return s.open_ports(1, 2); },
     "the registration of the ports of Quorva Amp Pro was given up as the program quits", 0},
    {"removal", true,
     [](JackSession& s) {
         s.close_ports();
         return std::optional<std::string>();
     },
     nullptr, 0},
    {"connection", true, [](JackSession& s) { return s.connect("Quorva Amp Pro:outport 0", "feeder:in_1"); },
     "the connection of Quorva Amp Pro:outport 0 to feeder:in_1 was given up as the program quits", 2},
    {"midi_port", false, [](JackSession& s) { return s.open_midi_input("feeder:keys", 0); },
     "the registration of Quorva Amp Pro:midi in was given up as the program quits", 0},
};

void PrintTo(const Request& r, std::ostream* out) { *out << r.name; }

class StandaloneJackQuitRequest : public ::testing::TestWithParam<Request> {};

TEST_P(StandaloneJackQuitRequest, AQuitEndsTheWait) {
    REQUIRE_JACK();
    const Request& r = GetParam();
    Feeder feeder({}, 0);
    ASSERT_TRUE(feeder.ok());
    std::atomic<bool> quit{false};
    auto opened = JackSession::open(CLIENT, [&quit](std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!quit.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
        return quit.load();
    });
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<JackSession>>(opened));
    auto session = std::move(std::get<std::unique_ptr<JackSession>>(opened));
    if (r.ports_first) ASSERT_EQ(session->open_ports(0, 2), std::nullopt);
    std::optional<std::string> line;
    {
        StoppedServer stopped;
        std::thread quitter([&quit] {
            std::this_thread::sleep_for(300ms);
            quit.store(true);
        });
        line = r.ask(*session);
        quitter.join();
        EXPECT_TRUE(session->quit_asked());
    }
    EXPECT_EQ(line, r.given_up ? std::optional<std::string>(r.given_up) : std::nullopt);
    ASSERT_TRUE(requests_done()) << "a request still waits for the server";
    // Ports registered late are gone while the session still holds the client, and so are
    // those removed late; the stream's ports that the run had otherwise go with the client.
    const auto left = r.ports_left > 0 ? feeder.program_ports() : feeder.program_ports_when_gone();
    EXPECT_EQ(left.size(), r.ports_left) << fmt::format("{}", fmt::join(left, ", "));
    session.reset();
    ASSERT_TRUE(requests_done()) << "the close still waits for the server";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandaloneJackQuitRequest, ::testing::ValuesIn(REQUESTS),
                         [](const ::testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// The program runs; the server stops; a quit signal ends the program
// in order, with the sound kept, long before a request's five seconds would have run out. A
// signal a test case (and a server) of its own.
class StandaloneJackQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(StandaloneJackQuitSignal, EndsARunWhoseServerStopped) {
    REQUIRE_JACK();
    TempFolder files, home;
    const fs::path quieter = files / "quieter.state";
    test_support::write_bytes(quieter, state_with(-12.0, ""));
    // Playing into the server's own playback ports: a client of the test's own would have to
    // close on a server still catching up with the program gone while it was stopped.
    Program program(home, {"--headless", "--driver", "jack", "--state", quieter.string()});
    ASSERT_TRUE(program.started()) << program.err();
    std::optional<int> status;
    std::chrono::steady_clock::duration took{};
    {
        StoppedServer stopped;
        std::this_thread::sleep_for(200ms);
        const auto sent = std::chrono::steady_clock::now();
        program.signal(GetParam());
        status = program.ended_within(60s);  // a guard against a hang only
        took = std::chrono::steady_clock::now() - sent;
    }
    ASSERT_TRUE(status) << "still waiting for the server: " << program.err();
    EXPECT_EQ(*status, 0) << program.err();
    EXPECT_LT(took, 5s) << "the end waited for the server as long as a request would";
    EXPECT_EQ(kept_value(kept_file(home), params::ids::OUTPUT), -12.0);
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StandaloneJackQuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace

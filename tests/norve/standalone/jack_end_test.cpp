// How a run under JACK stops producing sound and how it ends: from the moment it stops
// (a quit signal, a device change) its output ports carry silence until they are gone, so
// whoever records them never hears the last block again; and a server that hangs is told as
// not answering instead of holding the program, whose quit signals still end it in order.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>

#include "support/jack_clients.hpp"

namespace {

using namespace jack_clients;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new JackServer);

constexpr size_t PERIOD = 128;  // the test server's cycle

// The first cycle of a recording that repeats the one before it and is not silent, with
// the number of times in a row; none when there is none. A guitar through the amplifier
// never gives two equal cycles.
struct Repeat {
    size_t cycle = 0;
    size_t times = 0;
};
std::optional<Repeat> repeated_cycle(const std::vector<float>& x) {
    const auto at = [&](size_t cycle) { return x.begin() + std::ptrdiff_t(cycle * PERIOD); };
    for (size_t c = 1; (c + 1) * PERIOD <= x.size(); ++c) {
        const bool silent = std::all_of(at(c), at(c + 1), [](float v) { return v == 0.0f; });
        if (silent || !std::equal(at(c), at(c + 1), at(c - 1))) continue;
        Repeat r{c, 1};
        while ((c + r.times + 1) * PERIOD <= x.size() && std::equal(at(c + r.times), at(c + r.times + 1), at(c - 1)))
            ++r.times;
        return r;
    }
    return std::nullopt;
}

std::string repeat_text(const std::optional<Repeat>& r) {
    return r ? fmt::format("cycle {} repeats the one before it {} times", r->cycle, r->times) : "no repeat";
}

// A quit signal while the program plays into the recorder: the last block it played is not
// played again after it, whichever signal ends the run.
TEST(StandaloneJackEnd, AQuitSignalLeavesSilenceNotTheLastBlockAgain) {
    REQUIRE_JACK();
    const auto loop = guitar_loop();
    ASSERT_EQ(loop.size(), 2 * RATE) << "the recording did not load";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempFolder home;
        Feeder feeder(loop, RATE);
        ASSERT_TRUE(feeder.ok());
        Program program(home, {"--headless", "--driver", "jack", "--input", "feeder", "--output", "feeder"});
        ASSERT_TRUE(program.started()) << program.err();
        feeder.start_recording();
        feeder.wait_recorded(RATE / 4);  // a quarter of a second of playing
        EXPECT_EQ(program.stop(signal), 0) << program.err();
        feeder.wait_recorded(RATE);
        EXPECT_GT(rms(feeder.left()), 1e-3) << "silent output";
        for (const auto* side : {&feeder.left(), &feeder.right()}) {
            const auto repeat = repeated_cycle(*side);
            EXPECT_FALSE(repeat) << repeat_text(repeat);
        }
    }
}

// Choosing devices while the program plays reopens its stream: its output ports go and come
// back, and what they carry in between is silence, never their last block again.
TEST(StandaloneJackEnd, ADeviceChangeLeavesSilenceNotTheLastBlockAgain) {
    REQUIRE_JACK();
    const auto loop = guitar_loop();
    ASSERT_EQ(loop.size(), 2 * RATE) << "the recording did not load";
    Feeder feeder(loop, 2 * RATE);
    ASSERT_TRUE(feeder.ok());
    InProcessDevices devices("feeder");
    ASSERT_TRUE(devices.state) << devices.err.str();
    auto& state = *devices.state;
    state.choose_input("feeder");
    ASSERT_TRUE(state.input_running()) << devices.err.str();
    feeder.start_recording();
    // Off and on again, twice, a quarter of a second apart: each choice reopens the stream.
    const std::optional<std::string> inputs[] = {std::nullopt, "feeder", std::nullopt, "feeder"};
    for (size_t step = 0; step < std::size(inputs); ++step) {
        feeder.wait_recorded((step + 1) * RATE / 4);
        state.choose_input(inputs[step]);
    }
    feeder.wait_recorded(2 * RATE);
    EXPECT_GT(rms(feeder.left()), 1e-3) << "silent output";
    for (const auto* side : {&feeder.left(), &feeder.right()}) {
        const auto repeat = repeated_cycle(*side);
        EXPECT_FALSE(repeat) << repeat_text(repeat);
    }
    EXPECT_EQ(devices.err.str(), "");
}

// The server stopped as a hung server is: the program does not wait for it forever. Left
// alone, a run and a listing say that the server is not answering and end with status 1;
// a quit signal while they wait ends them at once, in order, with the sound kept.
TEST(StandaloneJackEnd, AHungServerIsToldAsNotAnsweringAndAQuitEndsTheWait) {
    REQUIRE_JACK();
    TempFolder files;
    const fs::path quieter = files / "quieter.state";
    test_support::write_bytes(quieter, state_with(-12.0, ""));
    ASSERT_EQ(::kill(JackServer::pid(), SIGSTOP), 0);
    struct Resume {
        ~Resume() { ::kill(JackServer::pid(), SIGCONT); }
    } resume;
    struct Case {
        std::vector<std::string> args;
        bool quit;
    };
    const Case cases[] = {
        {{"--headless", "--driver", "jack", "--state", quieter.string()}, false},
        {{"--list-devices"}, false},
        {{"--headless", "--driver", "jack", "--state", quieter.string()}, true},
        {{"--headless", "--state", quieter.string()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}{}", fmt::join(c.args, " "), c.quit ? ", then SIGINT" : ""));
        TempFolder home;
        Program program(home, c.args);
        if (c.quit) {
            until_quit_signals_wait(program.pid());
            std::this_thread::sleep_for(300ms);  // well into the wait for the server
            program.signal(SIGINT);
        }
        // A generous deadline, a guard against a hang only.
        const auto status = program.ended_within(60s);
        ASSERT_TRUE(status) << "still waiting for the server: " << program.err();
        if (c.quit) {
            EXPECT_EQ(*status, 0) << program.err();
            EXPECT_EQ(kept_value(kept_file(home), params::ids::OUTPUT), -12.0);
        } else {
            EXPECT_EQ(*status, 1);
            EXPECT_NE(program.err().find("norve: the JACK server is not answering: the client Quorva Amp Pro got no "
                                         "answer within 5 seconds"),
                      std::string::npos)
                << program.err();
        }
    }
}

}  // namespace

// What the race checker is told of JACK's order hides no race it does not keep: a write to
// the program's data from a notification callback (here a port's registration) and from the
// process callback, which JACK runs on two threads in no order, is reported. The planted race
// runs in a child process of its own, whose report goes to a file the test reads.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "norve/standalone/jack_order.hpp"
#include "support/child_process.hpp"
#include "support/jack_server.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const auto* const jack_server = ::testing::AddGlobalTestEnvironment(new test_support::JackServer);

// The program's data that both callbacks write without any order between them.
int planted = 0;
__attribute__((noinline)) void planted_write() { planted = planted + 1; }

// A client whose process callback and port-registration callback both write `planted`; ports
// come and go while it runs, so that the notifications and the cycles overlap in time.
int planted_race_main(const std::vector<std::string>&) {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    jack_client_t* client = jack_client_open("racer", JackNoStartServer, &status);
    if (client == nullptr) return 3;
    jack_set_process_callback(
        client,
        [](jack_nframes_t, void*) {
            norve_standalone::as_jack_callback(planted_write);
            return 0;
        },
        nullptr);
    jack_set_port_registration_callback(
        client, [](jack_port_id_t, int, void*) { norve_standalone::as_jack_notification(planted_write); }, nullptr);
    norve_standalone::handed_to_jack();
    if (jack_activate(client) != 0) return 4;
    for (int i = 0; i < 20; ++i) {
        jack_port_t* port = jack_port_register(client, "coming and going", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        std::this_thread::sleep_for(10ms);
        if (port != nullptr) jack_port_unregister(client, port);
    }
    jack_client_close(client);
    return 0;
}
const test_support::ChildEntry planted_race{"planted-race", &planted_race_main};

std::string files_text(const fs::path& folder) {
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

TEST(StandaloneJackOrder, ARaceBetweenANotificationAndTheProcessCallbackIsReported) {
#ifndef NORVE_RACE_CHECKER
    GTEST_SKIP() << "only the race-checker build reports races";
#endif
    if (!test_support::JackServer::ready()) GTEST_SKIP() << "no JACK server could be started";
    test_support::TempFolder reports;
    const char* given = std::getenv("TSAN_OPTIONS");
    const std::string options =
        fmt::format("{}{}log_path={}", given ? given : "", given && *given ? ":" : "", (reports / "report").string());
    test_support::Child child("planted-race", {}, {"TSAN_OPTIONS=" + options});
    ASSERT_TRUE(child.started());
    const int status = child.wait();
    const std::string report = files_text(reports.path());
    // The checker's own exit status for a run that reported something.
    EXPECT_EQ(test_support::status_text(status), "exited with 66") << report;
    EXPECT_NE(report.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << report;
    EXPECT_NE(report.find("planted_write"), std::string::npos) << report;
}

}  // namespace

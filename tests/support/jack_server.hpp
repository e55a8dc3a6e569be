// A JACK server of our own for a test program (the dummy driver at 48 kHz, 128 frames,
// under a private server name), and the child-process helper that starts it. Register the
// server once per test program with ::testing::AddGlobalTestEnvironment; tests skip when
// ready() is false (no jackd on the machine).
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/deadline.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

namespace test_support {

namespace jack_detail {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
inline constexpr uint32_t RATE = 48000;
}  // namespace jack_detail

using namespace jack_detail;

// A child with its standard output and error in files. With stop_with_parent, the child
// gets SIGTERM when this test process dies, however it dies: a JACK server left behind
// would keep its entry in the machine's JACK registry, which holds only a few.
inline pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
            bool stop_with_parent = false) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (stop_with_parent) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
    }
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
}

// A JACK server of our own for the whole test program, stopped by its pid at the end. It
// runs synchronously with a long client time-out, so that on a busy machine every client
// still runs every cycle (a late cycle is late, not skipped) and a slow client start does
// not fail.
class JackServer : public ::testing::Environment {
public:
    void SetUp() override {
        if (!fs::exists("/usr/bin/jackd")) return;
        // One of these servers at a time on the machine: ctest runs every test case in a
        // process of its own, and servers starting and stopping side by side under load
        // were seen to mix up their clients.
        lock_ = ::open("/tmp/quorva-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        // One name for every run: the lock above keeps runs apart, and a server that died
        // without cleaning up leaves an entry that the next server of that name reclaims.
        name_ = "quorva-tests";
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        instance_ = this;
        ready_ = start_server();
    }
    void TearDown() override {
        stop_server();
        instance_ = nullptr;
        if (lock_ >= 0) ::close(lock_);  // releases the lock
    }
    static bool ready() { return ready_; }
    // The server's process, for a test that stops it (SIGSTOP) as a hung server would be.
    static pid_t pid() { return running_pid_; }
    // Stops the server as a user does (SIGTERM, waited for), and starts it again: for a
    // test of a server that goes away and comes back. start() is true once a client is taken.
    static void stop() {
        if (instance_) instance_->stop_server();
    }
    static bool start() { return instance_ && instance_->start_server(); }

private:
    // Until a client gets in, or the server has ended (its error file says why).
    bool start_server() {
        pid_ = spawn({"/usr/bin/jackd", "--no-realtime", "--sync", "--timeout", "5000", "-d", "dummy", "-r", std::to_string(RATE), "-p", "128"},
                     log_ / "jackd.out", log_ / "jackd.err", true);
        if (pid_ <= 0) return false;
        int status = 0;
        bool ended = false, taken = false;
        wait_until("the test's JACK server to take a client", [&] {
            jack_status_t opened{};
            if (jack_client_t* c = jack_client_open("probe", JackNoStartServer, &opened)) {
                jack_client_close(c);
                taken = true;
                return true;
            }
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            return ended;
        }, HANG_GUARD, 50ms);
        if (ended) {
            ADD_FAILURE() << "the test's JACK server ended as it started: " << read_text(log_ / "jackd.err");
            pid_ = -1;
        }
        if (taken) running_pid_ = pid_;
        return taken;
    }
    // SIGTERM, and SIGKILL when that has not ended it after a while: a server that was stopped
    // (SIGSTOP) while a client of it died takes minutes over that client before it ends, and
    // the server is the tests' tool, not what they test. The next server of the name reclaims
    // what a killed one left.
    void stop_server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!(ended = ::waitpid(pid_, &status, WNOHANG) != 0) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(10ms);
        if (!ended) {
            ::kill(pid_, SIGKILL);
            wait_child(pid_, "the test's JACK server to end after SIGKILL");
        }
        pid_ = -1;
    }

    TempFolder log_;
    std::string name_;
    pid_t pid_ = -1;
    int lock_ = -1;
    static inline bool ready_ = false;
    static inline pid_t running_pid_ = -1;
    static inline JackServer* instance_ = nullptr;
};

}  // namespace test_support

// Parts of a test that run in a process of their own, two ways:
//
// - in_child(body): a forked copy of the test runs `body`, for what must not touch the test's
//   own process: a resource limit, another user, a mount namespace. The child sends the text
//   the body returns back through a pipe and exits 0 with _exit (no exit handlers); a body
//   may also end the child itself with _exit and a code of its own. Call it before the test
//   starts threads.
//
// - Child: the test executable started again as "<executable> --child=NAME ARGS...", for
//   what needs a fresh process: a fresh dynamic loader, an environment of its own, and exit
//   handlers that really run. main() then runs the function registered under NAME with ARGS
//   instead of the tests and returns from main with what it returns, as a host does. The
//   child's standard input is a pipe from the parent: a child that must wait for something
//   the parent sees (a server's connection) reads its word there. Register a function at
//   namespace scope of a test file:
//     const test_support::ChildEntry library_exit{"library-exit", &library_exit_main};
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/deadline.hpp"

namespace test_support {

struct ChildRun {
    int status = -1;   // the child's wait status (see exit_code)
    std::string text;  // what the body returned
};

inline ChildRun in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::string text = body();
        (void)!::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ChildRun run;
    run.text = read_to_end(pipe_fds[0], "the forked child's findings");
    ::close(pipe_fds[0]);
    run.status = wait_child(child, "the forked child to end");
    return run;
}

using ChildMain = int (*)(const std::vector<std::string>& args);

struct ChildEntry {
    ChildEntry(const char* name, ChildMain main);
};

// For main(): what the registered function returned when the arguments ask for a child,
// else nothing (run the tests).
std::optional<int> run_child(int argc, char** argv);

// In a child: waits for the parent's word on standard input (false when the parent closed
// it without one).
bool wait_for_parent();

// A child started by the test: this executable with "--child=NAME" and args, in the
// parent's environment with `environment` ("NAME=value") added or replacing.
class Child {
public:
    Child(const std::string& name, const std::vector<std::string>& args,
          const std::vector<std::string>& environment = {});
    ~Child();  // a child still running is killed and collected
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Gives the child its word (see wait_for_parent).
    void tell();
    // Waits for the child to end; its wait status (waitpid), or -1 when it never started.
    // Past the deadline the test fails and the child is killed.
    int wait();

private:
    std::string name_;
    pid_t pid_ = -1;
    int word_ = -1;  // the write end of the child's standard input
    std::optional<int> status_;
};

// "exited with 0", "exited with 3", "killed by signal 11 (core dumped)": a wait status as text.
std::string status_text(int status);

}  // namespace test_support

// A command line run through the shell, for tests that start a built program (or the dynamic
// loader on one) and read what it printed: standard output and error together, and the exit
// status as the shell reports it (see exit_code; -1 when it could not start). A run that
// does not end fails the test at the deadline and is killed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/deadline.hpp"
#include "support/exit_code.hpp"

namespace test_support {

struct ShellRun {
    std::string output;
    int status = -1;
};

inline ShellRun run_shell(const std::string& command) {
    ShellRun run;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
    const std::string line = command + " 2>&1";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    if (child < 0) {
        ::close(pipe_fds[0]);
        return run;
    }
    const std::string what = "the output of: " + command;
    run.output = read_to_end(pipe_fds[0], what);
    ::close(pipe_fds[0]);
    run.status = exit_code(wait_child(child, "the end of: " + command));
    return run;
}

}  // namespace test_support

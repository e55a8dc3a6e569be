// Runs part of a test in a forked child, for what must not touch the test's own process: a
// resource limit, another user, a mount namespace. The child runs `body`, sends the text it
// returns back through a pipe and exits 0; a body may also end the child itself with _exit
// and a code of its own. Call it before the test starts threads.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace test_support {

struct ChildRun {
    int status = -1;   // the child's wait status (WIFEXITED, WEXITSTATUS, ...)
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
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.text.append(buffer, size_t(n));
    ::close(pipe_fds[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}

}  // namespace test_support

#include "dialogs/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stop_token>
#include <system_error>

#include <fmt/format.h>

#include "background.hpp"

extern char** environ;

namespace dialogs {

std::optional<std::filesystem::path> find_program(std::string_view program) {
    const char* path_env = std::getenv("PATH");
    const std::string_view search = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= search.size()) {
        size_t to = search.find(':', from);
        if (to == std::string_view::npos) to = search.size();
        const std::string_view folder = search.substr(from, to - from);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return std::nullopt;
}

std::string as_argument(std::string_view text) {
    if (text.starts_with('-')) return "./" + std::string(text);
    return std::string(text);
}

SpawnResult spawn(std::string_view program, const std::vector<std::string>& args, Piped piped) {
    std::string name(program);
    std::vector<char*> argv;
    argv.push_back(name.data());
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    // pipe_fds[0] reads, pipe_fds[1] writes; the child's end becomes its stream, the
    // caller keeps the other. Both are close-on-exec until dup2 gives the child its copy.
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const bool piping = piped != Piped::None;
    const int child_end = piped == Piped::Input ? 0 : 1;
    if (piping) {
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            const int error = errno;
            posix_spawn_file_actions_destroy(&actions);
            return {std::nullopt, not_started(program, error)};
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[child_end],
                                         piped == Piped::Input ? STDIN_FILENO : STDOUT_FILENO);
    }
    // Descriptors opened elsewhere without close-on-exec (a file being written, another
    // child's pipe) must not reach the program: it could hold a pipe open past our close.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A child inherits the signals its starting thread blocks, and the standalone host's
    // threads all block SIGINT and SIGTERM (it takes them with sigwait): the program, and
    // whatever it starts in turn (a file manager, a browser), would never end on them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (piping) ::close(pipe_fds[child_end]);
    if (error != 0) {
        if (piping) ::close(pipe_fds[1 - child_end]);
        return {std::nullopt, not_started(program, error)};
    }
    return {Child{pid, piping ? pipe_fds[1 - child_end] : -1}, {}};
}

namespace {

constexpr const char* COLLECTOR_THREAD_NAME = "Quorva opener";

// Waits for the child to end and collects its status. A stop ends the wait at once: a child
// that still runs then is left to end on its own (it stays a zombie until this process
// ends). The wait is on a descriptor of the child, or, where the system gives none, a poll
// of its status every tenth of a second.
void collect(pid_t pid, const std::stop_token& stop) {
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const int stopped = ::eventfd(0, EFD_CLOEXEC);
    {
        const std::stop_callback wake(stop, [stopped] {
            const uint64_t one = 1;
            (void)!::write(stopped, &one, sizeof one);
        });
        pollfd waits[] = {{stopped, POLLIN, 0}, {exited, POLLIN, 0}};
        const int timeout = exited >= 0 && stopped >= 0 ? -1 : 100;
        while (!stop.stop_requested()) {
            int status = 0;
            const pid_t collected = ::waitpid(pid, &status, WNOHANG);
            if (collected == pid || (collected < 0 && errno != EINTR)) break;
            (void)::poll(waits, std::size(waits), timeout);
        }
    }
    for (const int fd : {exited, stopped})
        if (fd >= 0) ::close(fd);
}

}  // namespace

std::optional<std::string> spawn_detached(std::string_view program, const std::vector<std::string>& args) {
    auto started = spawn(program, args, Piped::None);
    if (!started.child) return std::move(started.failure);
    // The collecting thread may outlive the plug-in instance: it is one of the process's
    // background threads, stopped and joined before the module goes. Without a thread the
    // child stays a zombie until this process ends; it still ran.
    (void)background::start(COLLECTOR_THREAD_NAME,
                            [pid = started.child->pid](const std::stop_token& stop) { collect(pid, stop); });
    return std::nullopt;
}

std::string not_started(std::string_view program, int error) {
    if (error == ENOENT)
        return fmt::format("The program {0} could not be started because it is not installed. Install {0} and try again.",
                           program);
    return fmt::format("The program {} could not be started: {}.", program, std::generic_category().message(error));
}

}  // namespace dialogs

/*
 * Starts the running executable again under a function name and looks that name up in the new
 * process. ChildEntry objects fill a name table, run_child reads it in the child, and Child builds
 * the arguments, environment and standard input in the parent. One byte through that input joins
 * the two sides: tell writes it and wait_for_parent reads it. The wait status is collected once
 * and kept, and the destructor goes by it to know whether a child is left to end.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include <fmt/format.h>

extern char** environ;

namespace test_support {

namespace {

constexpr std::string_view FLAG = "--child=";

// A static inside the function is built on first use, so ChildEntry objects in other files can
// register whatever the order of static initialization.
std::map<std::string, ChildMain>& entries() {
    static std::map<std::string, ChildMain> registered;
    return registered;
}

std::string variable_name(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

}  // namespace

ChildEntry::ChildEntry(const char* name, ChildMain main) { entries()[name] = main; }

std::optional<int> run_child(int argc, char** argv) {
    if (argc < 2 || !std::string_view(argv[1]).starts_with(FLAG)) return std::nullopt;
    const std::string name(std::string_view(argv[1]).substr(FLAG.size()));
    const auto entry = entries().find(name);
    if (entry == entries().end()) {
        std::fprintf(stderr, "no child function named %s\n", name.c_str());
        return 2;
    }
    return entry->second(std::vector<std::string>(argv + 2, argv + argc));
}

bool wait_for_parent() {
    char word = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &word, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

Child::Child(const std::string& name, const std::vector<std::string>& args,
             const std::vector<std::string>& environment)
    : name_(name) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::vector<std::string> argv_text{self, std::string(FLAG) + name};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text(environment);
    // A given variable replaces the inherited one: with TZ=UTC given, a parent's TZ=CET is left
    // out.
    for (char** e = environ; *e; ++e) {
        const std::string assignment(*e);
        bool replaced = false;
        for (const auto& given : environment) replaced = replaced || variable_name(given) == variable_name(assignment);
        if (!replaced) env_text.push_back(assignment);
    }
    // These pointers lead into argv_text and env_text, which must not change until the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps the write end out of the child, whose own copy would otherwise hold off
    // end-of-file on its input; dup2 clears the flag on the standard input copy.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (error != 0) {
        ::close(pipe_fds[1]);
        return;
    }
    pid_ = pid;
    word_ = pipe_fds[1];
}

Child::~Child() {
    // Once collected, the pid may belong to another process, so a child with a known status is not
    // signalled.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
    if (word_ >= 0) ::close(word_);
}

void Child::tell() {
    const char word = 1;
    (void)!::write(word_, &word, 1);
}

int Child::wait() {
    if (pid_ <= 0) return -1;
    if (!status_) status_ = wait_child(pid_, "the child " + name_ + " to end");
    return *status_;
}

std::string status_text(int status) {
    if (WIFEXITED(status)) return fmt::format("exited with {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return fmt::format("killed by signal {}{}", WTERMSIG(status), WCOREDUMP(status) ? " (core dumped)" : "");
    return fmt::format("wait status {}", status);
}

}  // namespace test_support

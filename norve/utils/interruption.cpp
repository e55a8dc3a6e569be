#include "norve/utils/interruption.hpp"

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

namespace norve_utils::interruption {

namespace {

// A slot goes Free -> Filling (its taker writes kind, path, owner) -> Pending (the object is
// being created) -> Held (it exists) -> Free again at end(). The handler claims Pending and
// Held slots by moving them to Cleaning, which nobody else leaves: what it reads of a slot it
// claimed was written before the taker's release store, and nobody writes it again.
enum State : uint8_t { Free, Filling, Pending, Held, Cleaning };

struct Entry {
    std::atomic<uint8_t> state{Free};
    Kind kind = Kind::File;
    pid_t owner = 0;  // the thread that took the slot
    pid_t child = 0;
    char path[PATH_MAX] = {};
};

// Enough for every temporary that a tool's threads fill at once and for the folders a tool
// makes in one run; a tool that makes more leaves the rest, empty, where it did before.
constexpr int SLOTS = 512;
constinit Entry entries[SLOTS];

struct Signal {
    int number;
    std::string_view name;
};
constexpr Signal QUIT_SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

constinit std::atomic<bool> armed{false};
constinit const char* line_before = "";
constinit const char* line_after = "";
// The actions in place before arm(), by QUIT_SIGNALS' order.
constinit struct sigaction previous[std::size(QUIT_SIGNALS)] = {};

// How long the handler waits for another thread's object in creation: a creation takes
// microseconds, a second covers a loaded machine and a slow network file system.
constexpr int PENDING_WAIT_STEPS = 1000;
constexpr timespec PENDING_WAIT_STEP{0, 1'000'000};

Slot take(Kind kind, pid_t child, const char* path, size_t length, State state) {
    if (!armed.load(std::memory_order_acquire) || length >= PATH_MAX) return NO_SLOT;
    for (Slot slot = 0; slot < SLOTS; ++slot) {
        auto& entry = entries[slot];
        uint8_t expected = Free;
        if (!entry.state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) continue;
        entry.kind = kind;
        entry.owner = ::gettid();
        entry.child = child;
        std::memcpy(entry.path, path, length);
        entry.path[length] = '\0';
        entry.state.store(state, std::memory_order_release);
        return slot;
    }
    return NO_SLOT;
}

// Claims the slot for cleaning, after waiting a while for another thread's creation in it
// (a slot being filled may be this thread's own, interrupted: it is given up after the wait).
bool claim(Entry& entry, pid_t self) {
    for (int step = 0;; ++step) {
        uint8_t state = entry.state.load(std::memory_order_acquire);
        const bool in_creation = state == Filling || (state == Pending && entry.owner != self);
        if (in_creation && step < PENDING_WAIT_STEPS) {
            ::nanosleep(&PENDING_WAIT_STEP, nullptr);
            continue;
        }
        if (state != Pending && state != Held) return false;
        if (entry.state.compare_exchange_strong(state, Cleaning, std::memory_order_acquire)) return true;
    }
}

void write_line(int signal) {
    std::string_view name = "a signal";
    for (const auto& quit : QUIT_SIGNALS)
        if (quit.number == signal) name = quit.name;
    const std::string_view parts[] = {line_before, name, line_after, "\n"};
    for (const auto part : parts) {
        size_t done = 0;
        while (done < part.size()) {
            const ssize_t n = ::write(STDERR_FILENO, part.data() + done, part.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
}

// Children first (a child may still write into a temporary), then files, then folders: a
// folder empties only once its temporaries are gone, and its parent once it is gone, so the
// folders are swept until a sweep removes none.
void clean_up() {
    const pid_t self = ::gettid();
    bool claimed[SLOTS] = {};
    for (Slot slot = 0; slot < SLOTS; ++slot) claimed[slot] = claim(entries[slot], self);
    for (Slot slot = 0; slot < SLOTS; ++slot) {
        const auto& entry = entries[slot];
        if (!claimed[slot] || entry.kind != Kind::Child) continue;
        ::kill(entry.child, SIGKILL);
        while (::waitpid(entry.child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (Slot slot = 0; slot < SLOTS; ++slot)
        if (claimed[slot] && entries[slot].kind == Kind::File) ::unlink(entries[slot].path);
    for (bool removed = true; removed;) {
        removed = false;
        for (Slot slot = 0; slot < SLOTS; ++slot) {
            if (!claimed[slot] || entries[slot].kind != Kind::Folder) continue;
            if (::rmdir(entries[slot].path) == 0) {
                claimed[slot] = false;
                removed = true;
            }
        }
    }
}

void on_quit(int signal) {
    const int saved_errno = errno;
    clean_up();
    size_t index = 0;
    while (index < std::size(QUIT_SIGNALS) && QUIT_SIGNALS[index].number != signal) ++index;
    // Another copy of this registry armed before this one: it cleans up after its own writers
    // and ends the program.
    if (index < std::size(QUIT_SIGNALS)) {
        const auto& before = previous[index];
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
            errno = saved_errno;
            return;
        }
    }
    write_line(signal);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void arm(const char* before, const char* after) {
    if (armed.exchange(true)) return;
    line_before = before;
    line_after = after;
    struct sigaction action {};
    action.sa_handler = &on_quit;
    sigemptyset(&action.sa_mask);
    // A second quit signal waits while the first cleans up.
    for (const auto& quit : QUIT_SIGNALS) sigaddset(&action.sa_mask, quit.number);
    for (size_t i = 0; i < std::size(QUIT_SIGNALS); ++i) {
        struct sigaction& before = previous[i];
        if (::sigaction(QUIT_SIGNALS[i].number, nullptr, &before) != 0) continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        ::sigaction(QUIT_SIGNALS[i].number, &action, nullptr);
    }
}

Slot begin(Kind kind, const std::filesystem::path& path) {
    if (!armed.load(std::memory_order_acquire)) return NO_SLOT;
    // The handler must find the object whatever the current folder is by then.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string& text = ec ? path.native() : absolute.native();
    return take(kind, 0, text.c_str(), text.size(), Pending);
}

void made(Slot slot) {
    if (slot == NO_SLOT) return;
    uint8_t expected = Pending;
    entries[slot].state.compare_exchange_strong(expected, Held, std::memory_order_release);
}

Slot begin_child(pid_t pid) { return take(Kind::Child, pid, "", 0, Held); }

void end(Slot slot) {
    if (slot == NO_SLOT) return;
    // A slot the handler claimed stays its own.
    for (uint8_t expected : {Held, Pending})
        if (entries[slot].state.compare_exchange_strong(expected, Free, std::memory_order_release)) return;
}

}  // namespace norve_utils::interruption

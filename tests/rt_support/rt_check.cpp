// The state of the real-time checker: which threads are audio threads, how many
// offending calls they made and which came first and last. Everything is constant-
// initialised plain data (atomics and initial-exec thread-locals), so it is valid before
// any constructor runs and using it never allocates.
#include "rt_support/rt_check.hpp"
#include "rt_support/rt_hook.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace rt_check {
namespace {

// initial-exec: a thread-local of the executable read without __tls_get_addr, which
// could allocate.
[[gnu::tls_model("initial-exec")]] constinit thread_local int audio_depth = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local int hook_depth = 0;

constinit std::atomic<uint64_t> count{0};
constinit std::atomic<const hook::Call*> first{nullptr};
constinit std::atomic<const hook::Call*> last{nullptr};
constinit std::atomic<bool> backtraces{false};

void write_text(const char* text) noexcept
{
    // Runs inside a guard: this write is not counted.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, text, std::strlen(text));
}

void report(const hook::Call& call) noexcept
{
    write_text("rt_check: the audio thread called ");
    write_text(call.name);
    write_text("\n");
    std::array<void*, 32> frames{};
    int n = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    ::backtrace_symbols_fd(frames.data(), n, STDERR_FILENO);
}

void record(const hook::Call& call) noexcept
{
    count.fetch_add(1, std::memory_order_relaxed);
    last.store(&call, std::memory_order_relaxed);
    const hook::Call* none = nullptr;
    if (first.compare_exchange_strong(none, &call) && backtraces.load(std::memory_order_relaxed))
        report(call);
}

Violation to_violation(const hook::Call* call) noexcept
{
    if (call == nullptr)
        return {};
    return {call->kind, call->name};
}

void enable_backtraces() noexcept
{
    // backtrace() loads its unwinder on first use; do that now, off any audio thread.
    std::array<void*, 2> frames{};
    ::backtrace(frames.data(), static_cast<int>(frames.size()));
    backtraces.store(true, std::memory_order_relaxed);
}

[[gnu::constructor]] void read_environment()
{
    const char* env = std::getenv("QUORVA_RT_BACKTRACE");
    if (env != nullptr && env[0] == '1')
        enable_backtraces();
}

}  // namespace

namespace hook {

Guard::Guard(const Call& call) noexcept
{
    if (hook_depth++ == 0 && audio_depth > 0)
        record(call);
}

Guard::~Guard() { --hook_depth; }

void note_once(const Call& call) noexcept
{
    if (hook_depth == 0 && audio_depth > 0) {
        ++hook_depth;
        record(call);
        --hook_depth;
    }
}

void missing(const char* name) noexcept
{
    ++hook_depth;
    write_text("rt_check: cannot find the real ");
    write_text(name);
    write_text("\n");
    std::abort();
}

}  // namespace hook

AudioThreadScope::AudioThreadScope() noexcept { ++audio_depth; }
AudioThreadScope::~AudioThreadScope() { --audio_depth; }

bool on_audio_thread() noexcept { return audio_depth > 0; }

uint64_t violations() noexcept { return count.load(std::memory_order_relaxed); }
Violation first_violation() noexcept { return to_violation(first.load()); }
Violation last_violation() noexcept { return to_violation(last.load()); }

void reset() noexcept
{
    count.store(0);
    first.store(nullptr);
    last.store(nullptr);
}

std::string_view kind_name(Kind kind) noexcept
{
    constexpr std::array<std::string_view, 7> names = {
        "none", "allocate", "deallocate", "lock", "wait", "sleep", "syscall"};
    return names.at(static_cast<size_t>(kind));
}

void set_backtraces(bool on) noexcept
{
    if (on)
        enable_backtraces();
    else
        backtraces.store(false, std::memory_order_relaxed);
}

}  // namespace rt_check

// Real-time checking for tests: proves that the audio thread never allocates, frees,
// takes a blocking lock, waits, sleeps or makes a blocking system call.
//
// While an AudioThreadScope is alive on a thread, that thread is "the audio thread" and
// every forbidden call it makes is counted; the first and the last offending call since
// reset() are kept. Threads without a scope are never counted, so a test can run its
// control thread freely next to the checked one. The calls are caught by replacing the
// C and C++ entry points inside the test executable (intercept_*.cpp here), which is why
// this support is linked only into tests under tests/rt/ and tests named *_rt_test.cpp
// or *_rt_soak.cpp. A test uses it like this:
//
//   if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
//   rt_check::reset();
//   std::thread audio([&] { rt_check::AudioThreadScope scope; run_blocks(engine); });
//   audio.join();
//   EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
//
// Counting never allocates, locks or calls the system and needs no initialisation, so
// it works in static constructors before main. Every function here may be called from
// any thread at any time.
//
// What is caught:
//   allocate    malloc, calloc, realloc, reallocarray, aligned_alloc, posix_memalign,
//               memalign, valloc, pvalloc, every global operator new / new[]
//   deallocate  free and every global operator delete / delete[] of a non-null pointer
//   lock        pthread_mutex_lock/timedlock/clocklock, pthread_rwlock_rdlock/wrlock and
//               their timed/clock forms (try-locks and unlocks are allowed)
//   wait        pthread_cond_wait/timedwait/clockwait, sem_wait/timedwait/clockwait,
//               pthread_join, a futex wait made through syscall() (std::atomic::wait)
//   sleep       nanosleep, clock_nanosleep, usleep, sleep
//   syscall     read, write, pread, pwrite, open, openat, close, poll, any other syscall()
// Only calls that cross into the C library's exported entry points are seen: the C
// library's own internal calls (stdio writing through its buffer, for example) are not.
//
// Per build: release and debug replace the malloc family itself (forwarding to glibc's
// __libc_* entry points), so every allocation is named exactly. Under ASan and TSan the
// sanitizer must own malloc, calloc and free; those are seen through the sanitizer's
// malloc/free hooks instead, so they are still counted (whoever calls them, C or C++)
// but show as "allocation" / "deallocation" (malloc_calls_named() says which). All the
// other calls are replaced in every build and forwarded to the sanitizer's own
// interceptors, so the sanitizer keeps seeing them.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt_check {

enum class Kind : uint8_t { none, allocate, deallocate, lock, wait, sleep, syscall };

// One offending call: its kind and the name of the function called ("malloc",
// "operator new", "pthread_mutex_lock", ...). call is a static string, never null.
struct Violation {
    Kind kind = Kind::none;
    std::string_view call = "";
    bool operator==(const Violation&) const = default;
};

// Marks the current thread as the audio thread for its lifetime. Scopes nest; the
// thread stays marked until the outermost one ends. Construction and destruction are
// themselves real-time safe.
class AudioThreadScope {
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

bool on_audio_thread() noexcept;     // the current thread is inside a scope
bool available() noexcept;           // interception is working in this executable
bool malloc_calls_named() noexcept;  // malloc, calloc and free carry their own names

uint64_t violations() noexcept;      // offending calls on any audio thread since reset()
Violation first_violation() noexcept;  // Kind::none when there was none
Violation last_violation() noexcept;
void reset() noexcept;

std::string_view kind_name(Kind kind) noexcept;

// When on, the first violation after each reset() writes its call name and a short
// backtrace to stderr. Off by default; QUORVA_RT_BACKTRACE=1 in the environment turns it on.
void set_backtraces(bool on) noexcept;

}  // namespace rt_check

// What every interposed entry point of the real-time checker shares: the record of one
// checked function, the guard that counts a call and keeps the real function's own
// internal calls from being counted again, and the lookup of the real function that a
// replacement forwards to. Internal to tests/rt_support.
#pragma once

#include "rt_support/rt_check.hpp"

#include <atomic>
#include <dlfcn.h>

// Whether a sanitizer's runtime owns malloc. The build says so when it compiles this
// support uninstrumented inside a sanitized program; otherwise the compiler does.
#ifndef QUORVA_RT_SANITIZER
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVA_RT_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORVA_RT_SANITIZER 1
#endif
#endif
#endif
#ifndef QUORVA_RT_SANITIZER
#define QUORVA_RT_SANITIZER 0
#endif

namespace rt_check::hook {

// A checked function. Objects of this type have static storage, so a violation is
// recorded as a single pointer to one.
struct Call {
    Kind kind;
    const char* name;
};

// Construct at the top of every replacement. If this thread is the audio thread and is
// not already inside a replacement, the call is counted. Until the guard ends, calls
// made by the real function (libstdc++'s operator new calling malloc, dlsym allocating)
// are not counted a second time.
class Guard {
public:
    explicit Guard(const Call& call) noexcept;
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Counts a call that arrived from somewhere other than a replacement (the sanitizer's
// malloc hooks), with the same rules as Guard.
void note_once(const Call& call) noexcept;

[[noreturn]] void missing(const char* name) noexcept;

// The next definition of a function after this executable (the C library's, or the
// sanitizer's interceptor in front of it), looked up once. Constant-initialised so that
// a replacement called during static initialisation still finds it.
template <class F>
struct Next {
    const char* name;
    const char* version = nullptr;  // a symbol version, for the few functions that need one
    std::atomic<F> fn{};

    F get() noexcept
    {
        F f = fn.load(std::memory_order_acquire);
        if (f == nullptr) {
            void* sym = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
            if (sym == nullptr)
                missing(name);
            f = reinterpret_cast<F>(sym);
            fn.store(f, std::memory_order_release);
        }
        return f;
    }
};

}  // namespace rt_check::hook

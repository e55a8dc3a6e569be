// Which threads are processing audio right now. The shell marks the calling thread for the
// length of every host block it processes (the library exports do the same around their
// render call); code that any thread may reach, such as the logging facade, asks here so
// that it can stay clear of locks and allocation while it runs on an audio thread.
//
// The marks are a fixed table of thread ids in plain atomics, not a thread-local: a module
// loaded with dlopen reaches its thread-locals through __tls_get_addr, which allocates on a
// thread's first access, and the static TLS block that would avoid that is too small to
// hold a module's thread-locals. Setting, clearing and reading a mark never allocates,
// locks or calls the system. Marks nest; a thread stays marked until its outermost mark
// ends. More audio threads at once than the table holds leaves the extra ones unmarked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace norve_core::audio_thread {

inline constexpr size_t MAX_MARKED_THREADS = 64;

class Mark {
public:
    Mark() noexcept;
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

private:
    std::atomic<uintptr_t>* slot_ = nullptr;  // the slot this mark took; null when nested
};

// True while a Mark is alive on the calling thread.
bool current() noexcept;

}  // namespace norve_core::audio_thread

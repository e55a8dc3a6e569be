// How JACK orders its callbacks, told to the race checker. The server runs the clients of a
// cycle one after another and hands each port's buffer from the client that writes it to
// those that read it, ordering them through futexes in shared memory; and it calls a client's
// callbacks on its own threads only after the client handed them over and was activated, an
// order that passes through the server's sockets. The race checker sees neither. The body of
// every callback of ours (and of the test programs' stand-in clients) runs in
// as_jack_callback(), and a client calls
// handed_to_jack() once it has set its callbacks up, before it activates: one token for the
// whole process, acquired and released, carries that order to the checker. Only port buffers
// and what the callbacks are given pass through it; the program's own blocks are still
// ordered (and checked) by its own atomics.
//
// Outside the race-checker build both are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NORVE_RACE_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NORVE_RACE_CHECKER 1
#endif
#endif

#ifdef NORVE_RACE_CHECKER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace norve_standalone {

#ifdef NORVE_RACE_CHECKER
inline char jack_order_token;
inline void jack_callback_begins() { __tsan_acquire(&jack_order_token); }
inline void jack_callback_ends() { __tsan_release(&jack_order_token); }
inline void handed_to_jack() { __tsan_release(&jack_order_token); }
#else
inline void jack_callback_begins() {}
inline void jack_callback_ends() {}
inline void handed_to_jack() {}
#endif

// Runs one callback's body with JACK's order told to the race checker around it.
template <class Body>
void as_jack_callback(Body&& body) {
    jack_callback_begins();
    body();
    jack_callback_ends();
}

}  // namespace norve_standalone

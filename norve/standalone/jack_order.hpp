// How JACK orders its callbacks, told to the race checker, and no more than that.
//
// JACK keeps two orders that pass through what the race checker cannot see:
// - The server runs the process callbacks of a cycle's clients one after another, and the
//   cycles one after another, handing each port's buffer from the client that writes it to
//   those that read it through futexes in shared memory. The body of every process callback
//   (ours and the test programs' stand-in clients') runs in as_jack_callback(): a token for
//   the cycles, acquired on entry and released on exit, carries that order.
// - It calls a client's callbacks on its own threads only after the client handed them over
//   and was activated, through the server's sockets. A client calls handed_to_jack() once it
//   has set its callbacks up, before it activates, and every callback acquires that.
//
// JACK runs its notification callbacks (a client or a port registered, the graph's order,
// the buffer size, the server's shutdown) on another thread at any time, in no order with
// the process callbacks: their bodies run in as_jack_notification(), which takes the
// hand-over only, so that a race between one of them and a cycle on the program's data is
// still seen. The program's own blocks are ordered (and checked) by its own atomics and locks.
//
// Outside the race-checker build all of this is nothing.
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
inline char jack_cycle_token;
inline char jack_handover_token;
inline void handed_to_jack() { __tsan_release(&jack_handover_token); }
inline void jack_cycle_begins() {
    __tsan_acquire(&jack_handover_token);
    __tsan_acquire(&jack_cycle_token);
}
inline void jack_cycle_ends() { __tsan_release(&jack_cycle_token); }
inline void jack_notification_begins() { __tsan_acquire(&jack_handover_token); }
#else
inline void handed_to_jack() {}
inline void jack_cycle_begins() {}
inline void jack_cycle_ends() {}
inline void jack_notification_begins() {}
#endif

// Runs one process callback's body with the cycles' order told to the race checker around it.
template <class Body>
void as_jack_callback(Body&& body) {
    jack_cycle_begins();
    body();
    jack_cycle_ends();
}

// Runs one notification callback's body, ordered after the hand-over only.
template <class Body>
void as_jack_notification(Body&& body) {
    jack_notification_begins();
    body();
}

}  // namespace norve_standalone

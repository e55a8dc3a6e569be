// How the JACK clients of one process take turns, told to the race checker. The server runs
// the clients of a cycle one after another and hands each port's buffer from the client that
// writes it to those that read it, ordering them through futexes in shared memory, which the
// race checker cannot see. Every process callback of ours (and of the test programs' stand-in
// clients) begins with begin_jack_cycle() and ends with end_jack_cycle(): one token for the
// whole process, acquired and released, carries that order to the checker. Only port buffers
// and what the callbacks themselves share pass through it; the program's own blocks are still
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
inline char jack_cycle_token;
inline void begin_jack_cycle() { __tsan_acquire(&jack_cycle_token); }
inline void end_jack_cycle() { __tsan_release(&jack_cycle_token); }
#else
inline void begin_jack_cycle() {}
inline void end_jack_cycle() {}
#endif

}  // namespace norve_standalone

// Which thread is processing audio right now. The shell marks the calling thread for the
// length of every host block it processes (the library exports do the same around their
// render call); code that any thread may reach, such as the logging facade, asks here so
// that it can stay clear of locks and allocation while it runs on the audio thread.
//
// The mark is a thread-local counter in the static TLS block, so setting and reading it
// never allocates, locks or calls the system, also inside a module loaded with dlopen.
// Marks nest; a thread stays marked until its outermost mark ends.
#pragma once

namespace norve_core::audio_thread {

class Mark {
public:
    Mark() noexcept;
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
};

// True while a Mark is alive on the calling thread.
bool current() noexcept;

}  // namespace norve_core::audio_thread

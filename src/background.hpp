// Background threads that belong to no object of the product: the update check, the
// impulse-response loaders, the file dialogs and the collectors of started programs. The
// process's list owns every one of them, so no thread is ever detached, and none runs
// the module's code after the module is gone or the process's exit handlers have begun.
//
// A body gets a stop token and must end soon after a stop is requested, abandoning what it
// waits for (a network answer, a dialog, a child process) rather than finishing it.
// stop_all() requests every stop and joins every thread; the VST3 module's exit calls it,
// and the list's destructor does the same when the library is unloaded or the process
// exits. A library a body uses must not tear itself down at exit under a running body
// (https_get.hpp sees to the TLS library's).
//
// Threads: start() and stop_all() from any thread but the audio thread and a listed
// thread's own body.
#pragma once

#include <functional>
#include <stop_token>
#include <system_error>

namespace background {

// Runs body on a new thread with the given name (at most 15 bytes are kept). Keeps the
// module mapped for the rest of the process first (pin.hpp). The system's error, with
// nothing running, when no thread could be started; else no error.
std::error_code start(const char* name, std::function<void(std::stop_token)> body);

// Requests a stop of every listed thread and joins them all. start() works again after it.
void stop_all();

}  // namespace background

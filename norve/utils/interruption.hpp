// What a tool leaves when a quit signal (SIGINT, SIGTERM, SIGHUP) ends it halfway: what it
// had before. Once a program arms it, the writers record here what they have in progress: the
// temporaries they fill (temporaries.hpp), the folders create_folders makes, and the child
// processes that write for them (an encoder). On a quit signal the handler ends those
// children, removes those temporaries and those of the folders that are left empty (deepest
// first; a folder holding a finished file stays), says on standard error that the program
// was interrupted, and ends the program by the signal's own default action, so a shell sees
// 128 + the signal's number (130, 143, 129). A finished file was renamed into place whole
// before its temporary left the registry, and an earlier file is only ever replaced by such
// a rename: every file that was there before is kept as it was.
//
// Safe in a signal's context: the registry is a fixed table of slots taken and given back
// with atomic operations, and the handler only claims slots and calls kill, waitpid, unlink,
// rmdir, write and sigaction. The signal may land on any thread. A slot whose object another
// thread is creating at that moment (between begin() and made()) is waited for, up to a
// second, so that a temporary opened just then is not left behind. What no handler can run for
// (SIGKILL, a crash) leaves its temporaries to the rule for stale ones (temporaries.hpp).
//
// A program and a module loaded into it each have their own copy of this registry (the module
// links the library statically); each copy that is armed chains to the handler that was there
// before, so one signal cleans up after both, and the first copy armed writes the line and ends
// the program. A signal the program was started with ignored (nohup) stays ignored.
// Not armed (the standalone host, the plug-in), every call here returns at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace norve_utils::interruption {

enum class Kind : uint8_t { File, Folder, Child };

// A place in the registry; NO_SLOT when the registry is not armed, is full, or the path does
// not fit (then that object is not cleaned up, as before the registry existed).
using Slot = int;
inline constexpr Slot NO_SLOT = -1;

// Installs the handler for SIGINT, SIGTERM and SIGHUP. The line it writes is the signal's name
// between `before` and `after` (a newline follows); both must live as long as the program. A
// second call does nothing.
void arm(const char* before, const char* after);

// Records a file or folder about to be created at path, before the call that creates it.
Slot begin(Kind kind, const std::filesystem::path& path);
// The object of a slot from begin() now exists.
void made(Slot slot);
// Records a child process that must end with the program.
Slot begin_child(pid_t pid);
// The object is no longer in progress: the temporary was renamed into place or removed, the
// folder could not be made, the child has exited (call it before reaping the child, so that
// its process id cannot have gone to another process meanwhile).
void end(Slot slot);

}  // namespace norve_utils::interruption

// The program's standard descriptors, at its start and at its end.
//
// At the start, any of descriptors 0 to 2 that is closed (a caller ran us with ">&-") is
// opened on /dev/null: otherwise the first file the program opens would take its number,
// and text meant for standard output could land in it. Which ones were closed is kept: an
// output named "-" or /dev/stdout then has no reader, and a tool refuses to write its file
// into /dev/null as if it had been delivered.
// Standard output (std::cout, which the tools and the host print through) then writes
// through a buffer of our own that keeps the first error of any write: the standard one
// forgets the system's reason once the write that failed has returned, and a tool's text
// may have been flushed long before the end.
// At the end, what was written to standard output must have got there: a listing sent to a
// full disk has to fail, not leave an empty file behind a status of 0. The buffer is
// flushed, and a copy of the descriptor closed, so that a write the file system deferred
// (NFS reports some only at close) is seen too; the descriptor itself stays open for
// whatever runs after main. A reader that went away still ends the program by SIGPIPE, as
// it always did, unless the caller ignores that signal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace commands {

// Both at the start of main, before anything is opened or printed.
void open_missing_standard_descriptors();
void check_standard_output();

// Whether the descriptor, one of 0 to 2, was closed when open_missing_standard_descriptors
// ran; false for any other.
bool closed_at_start(int fd);
// "standard input", "standard output" or "standard error"; empty for any other descriptor.
std::string_view standard_name(int fd);

// The system's reason when standard output lost what was written to it.
std::optional<std::string> finish_standard_output();

}  // namespace commands

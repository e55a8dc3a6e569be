// Starting outside programs (the file dialog program, the system opener) safely: found on
// the search path, started with posix_spawn and an argument vector, never through a shell,
// so no user text can change what runs. A text that begins with "-" is made "./-..." so
// that a program cannot mistake a file for an option.
//
// Main-thread or dialog-thread code; never called on the audio thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialogs {

// The first executable regular file named program in a folder of PATH, or none.
std::optional<std::filesystem::path> find_program(std::string_view program);

// A path or address as one safe argument: "./" is put before a leading "-".
std::string as_argument(std::string_view text);

struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output when captured, else -1
};

// Starts program (searched on PATH) with args after its name; the child's standard input,
// output and error are the caller's unless capture_output is set. Returns the child or
// the errno of the failure.
struct SpawnResult {
    std::optional<Child> child;
    int error = 0;
};
SpawnResult spawn(std::string_view program, const std::vector<std::string>& args, bool capture_output);

// Starts program without waiting for it; a short-lived thread collects its exit status so
// no zombie stays behind. The errno of a failed start, or 0.
int spawn_detached(std::string_view program, const std::vector<std::string>& args);

// "{description} (os error {n})": the system's wording of an errno.
std::string os_error_text(int error);

}  // namespace dialogs

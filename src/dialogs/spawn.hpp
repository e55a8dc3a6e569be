// Starting outside programs (the file dialog program, the system opener, the video
// encoder) safely: found on the search path, started with posix_spawn and an argument
// vector, never through a shell, so no user text can change what runs. A text that begins
// with "-" is made "./-..." so that a program cannot mistake a file for an option.
//
// A start that fails is told in one sentence that names the program (not_started), for
// every program alike: the user learns what to install, and a folder or file that was to be
// opened never reads as missing because its opener is.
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

// Which of the child's standard streams is a pipe to the caller; the others are the caller's.
enum class Piped { None, Output, Input };

struct Child {
    pid_t pid = -1;
    int pipe = -1;  // the caller's end of the piped stream (read end of Output, write end of Input), else -1
};

// Starts program (searched on PATH) with args after its name. The child gets standard
// input, output and error and no other descriptor of this process. Returns the child or
// the sentence of not_started.
struct SpawnResult {
    std::optional<Child> child;
    std::string failure;  // set when there is no child
};
SpawnResult spawn(std::string_view program, const std::vector<std::string>& args, Piped piped);

// Starts program without waiting for it; a background thread (background.hpp) collects its
// exit status so no zombie stays behind. Nothing, or the sentence of not_started.
std::optional<std::string> spawn_detached(std::string_view program, const std::vector<std::string>& args);

// The sentence for a program that could not be started with that errno: "The program
// {program} could not be started because it is not installed. Install {program} and try
// again." when it is not on the search path, else "The program {program} could not be
// started: {the system's text}.".
std::string not_started(std::string_view program, int error);

}  // namespace dialogs

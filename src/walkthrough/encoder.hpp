// The video encoder of a walkthrough: the outside program "ffmpeg", found on the search path
// and started with an argument vector (never a shell), fed raw RGBA frames through a pipe on
// its standard input. Its output and error streams are the tool's own; no other descriptor
// of this process reaches it.
//
// An encoder that dies early must not take the tool with it: writes to its pipe run with
// SIGPIPE blocked, so they fail with EPIPE and the run reports the system's text. The path of
// ui.mp4 always reaches ffmpeg absolute, so a folder named "-x" stays a path and never
// becomes an option.
//
// Main thread only; a write blocks while ffmpeg is busy.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace walkthrough {

struct FrameSize {
    uint32_t width = 0, height = 0;
    bool operator==(const FrameSize&) const = default;
    uint64_t bytes() const { return uint64_t(width) * height * 4; }
};

// The video frame of an editor of 864 x 476 logical pixels drawn at `scale` pixels each.
FrameSize frame_size(float scale);

// The arguments after the program name, for frames of `size` at `fps` written to `video`.
std::vector<std::string> encoder_arguments(FrameSize size, uint32_t fps, const std::filesystem::path& video);

class Encoder {
public:
    // Starts ffmpeg writing `video`; the sentence naming ffmpeg (dialogs::not_started) when
    // it cannot start.
    static std::variant<Encoder, std::string> start(FrameSize size, uint32_t fps, const std::filesystem::path& video);
    Encoder(Encoder&& other) noexcept;
    Encoder& operator=(Encoder&&) = delete;
    Encoder(const Encoder&) = delete;
    // Closes the pipe without waiting: a failed run leaves ffmpeg to finish on its own.
    ~Encoder();

    // Writes one whole frame; the system's text when the pipe refuses it.
    std::optional<std::string> write(std::span<const uint8_t> frame);
    // Closes the pipe and waits for ffmpeg; "ffmpeg failed writing ui.mp4" unless it succeeded.
    std::optional<std::string> finish();

private:
    Encoder(pid_t pid, int pipe) : pid_(pid), pipe_(pipe) {}
    pid_t pid_ = -1;
    int pipe_ = -1;
};

}  // namespace walkthrough

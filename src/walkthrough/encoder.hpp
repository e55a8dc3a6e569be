// The video encoder of a walkthrough: the outside program "ffmpeg", found on the search path
// and started with an argument vector (never a shell), fed raw RGBA frames through a pipe on
// its standard input. Its output and error streams are the tool's own; no other descriptor
// of this process reaches it.
//
// An encoder that dies early must not take the tool with it: writes to its pipe run with
// SIGPIPE blocked, so they fail with EPIPE and the run reports the system's text.
//
// ffmpeg writes into a temporary beside ui.mp4 (the atomic writer's), which commit() moves
// into place once ffmpeg has succeeded: an earlier ui.mp4 stays whole until then, and a run
// that fails or is interrupted leaves it as it was. ffmpeg ends with the program: an encoder
// dropped unfinished kills it, and so does a quit signal (norve/utils/interruption.hpp). The
// temporary's path always reaches ffmpeg absolute, so a folder named "-x" stays a path and
// never becomes an option.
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

#include "norve/utils/files.hpp"

namespace walkthrough {

struct FrameSize {
    uint32_t width = 0, height = 0;
    bool operator==(const FrameSize&) const = default;
    uint64_t bytes() const { return uint64_t(width) * height * 4; }
};

// The video frame of an editor of 864 x 476 logical pixels drawn at `scale` pixels each.
FrameSize frame_size(float scale);

// The arguments after the program name, for frames of `size` at `fps` written to `video` as MP4
// (the container is named: a temporary's name says nothing of it).
std::vector<std::string> encoder_arguments(FrameSize size, uint32_t fps, const std::filesystem::path& video);

class Encoder {
public:
    // Starts ffmpeg writing the temporary of `video`; the refusal of `video` (as every writer
    // of ours refuses it), or the sentence naming ffmpeg (dialogs::not_started) when it cannot
    // start.
    static std::variant<Encoder, std::string> start(FrameSize size, uint32_t fps, const std::filesystem::path& video);
    Encoder(Encoder&& other) noexcept;
    Encoder& operator=(Encoder&&) = delete;
    Encoder(const Encoder&) = delete;
    // Ends ffmpeg when it runs still, and removes the temporary.
    ~Encoder();

    // Writes one whole frame; the system's text when the pipe refuses it.
    std::optional<std::string> write(std::span<const uint8_t> frame);
    // Closes the pipe and waits for ffmpeg; "ffmpeg failed writing ui.mp4" unless it succeeded.
    std::optional<std::string> finish();
    // After a successful finish(): moves the video into place.
    std::optional<std::string> commit();

private:
    Encoder(pid_t pid, int pipe, norve_utils::files::AtomicWriter video, std::filesystem::path path);
    // Waits for ffmpeg to exit and reaps it; its wait status, or the system's error.
    std::variant<int, std::string> wait();

    pid_t pid_ = -1;
    int pipe_ = -1;
    norve_utils::interruption::Slot slot_ = norve_utils::interruption::NO_SLOT;
    std::optional<norve_utils::files::AtomicWriter> video_;
    std::filesystem::path path_;  // ui.mp4 as the caller named it
};

}  // namespace walkthrough

#include "walkthrough/encoder.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "dialogs/spawn.hpp"
#include "norve/utils/files.hpp"

namespace walkthrough {

namespace {

constexpr const char* PROGRAM = "ffmpeg";

// Runs with SIGPIPE blocked on this thread, so a write to a pipe nobody reads fails with
// EPIPE instead of ending the process. A SIGPIPE raised meanwhile is taken off the pending
// set before the old mask returns, or unblocking would deliver it.
class PipeSignalBlocked {
public:
    PipeSignalBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalBlocked() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&old_, SIGPIPE) == 0) {
            const timespec zero{};
            sigtimedwait(&pipe_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t pipe_{}, old_{};
};

std::string system_text(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

FrameSize frame_size(float scale) {
    return {static_cast<uint32_t>(std::lround(864.0f * scale)), static_cast<uint32_t>(std::lround(476.0f * scale))};
}

std::vector<std::string> encoder_arguments(FrameSize size, uint32_t fps, const std::filesystem::path& video) {
    return {"-hide_banner", "-loglevel", "error",   "-y",       "-f",       "rawvideo",
            "-pixel_format", "rgba",    "-video_size", fmt::format("{}x{}", size.width, size.height),
            "-framerate", std::to_string(fps), "-i", "pipe:0", "-an", "-c:v", "libx264", "-preset", "fast",
            "-crf", "16", "-pix_fmt", "yuv420p",
            // Never read as an option, even when a caller passes "-x/ui.mp4".
            dialogs::as_argument(video.string())};
}

std::variant<Encoder, std::string> Encoder::start(FrameSize size, uint32_t fps, const std::filesystem::path& video) {
    // ffmpeg overwrites what it is told to (-y), even a file made read-only when it runs as
    // root: the rule of every writer of ours is judged here first.
    if (auto refused = norve_utils::files::check_writable(video)) return refused->about(video);
    std::error_code error;
    const auto absolute = std::filesystem::absolute(video, error);
    if (error) return fmt::format("Cannot start ffmpeg: {}", error.message());
    const auto started = dialogs::spawn(PROGRAM, encoder_arguments(size, fps, absolute), dialogs::Piped::Input);
    if (!started.child) return started.failure;
    return Encoder(started.child->pid, started.child->pipe);
}

Encoder::Encoder(Encoder&& other) noexcept : pid_(other.pid_), pipe_(other.pipe_) {
    other.pid_ = -1;
    other.pipe_ = -1;
}

Encoder::~Encoder() {
    if (pipe_ >= 0) ::close(pipe_);
}

std::optional<std::string> Encoder::write(std::span<const uint8_t> frame) {
    if (pipe_ < 0) return system_text(EBADF);
    PipeSignalBlocked blocked;
    while (!frame.empty()) {
        const ssize_t n = ::write(pipe_, frame.data(), frame.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_text(errno);
        }
        frame = frame.subspan(static_cast<size_t>(n));
    }
    return std::nullopt;
}

std::optional<std::string> Encoder::finish() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (pid_ < 0) return std::string("ffmpeg failed writing ui.mp4");
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno == EINTR) continue;
        return system_text(errno);
    }
    pid_ = -1;
    if (status != 0) return std::string("ffmpeg failed writing ui.mp4");
    return std::nullopt;
}

}  // namespace walkthrough

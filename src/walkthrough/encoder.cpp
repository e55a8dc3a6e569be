#include "walkthrough/encoder.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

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
            "-crf", "16", "-pix_fmt", "yuv420p", "-f", "mp4",
            // Never read as an option, even when a caller passes "-x/ui.mp4".
            dialogs::as_argument(video.string())};
}

std::variant<Encoder, std::string> Encoder::start(FrameSize size, uint32_t fps, const std::filesystem::path& video) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(video, error);
    if (error) return fmt::format("Cannot start ffmpeg: {}", error.message());
    // The rule of every writer of ours decides where the video goes (a refused path, such as
    // a file made read-only, is refused here); ffmpeg, told to overwrite (-y), fills the
    // temporary that the writer created, or a stream in place.
    auto begun = norve_utils::files::AtomicWriter::begin(absolute);
    if (auto* refused = std::get_if<norve_utils::files::Error>(&begun)) return refused->about(video);
    auto& writer = std::get<norve_utils::files::AtomicWriter>(begun);
    const auto target = writer.temporary().empty() ? absolute : writer.temporary();
    const auto started = dialogs::spawn(PROGRAM, encoder_arguments(size, fps, target), dialogs::Piped::Input);
    if (!started.child) return started.failure;
    return Encoder(started.child->pid, started.child->pipe, std::move(writer), video);
}

Encoder::Encoder(pid_t pid, int pipe, norve_utils::files::AtomicWriter video, std::filesystem::path path)
    : pid_(pid),
      pipe_(pipe),
      slot_(norve_utils::interruption::begin_child(pid)),
      video_(std::move(video)),
      path_(std::move(path)) {}

Encoder::Encoder(Encoder&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pipe_(std::exchange(other.pipe_, -1)),
      slot_(std::exchange(other.slot_, norve_utils::interruption::NO_SLOT)),
      video_(std::move(other.video_)),
      path_(std::move(other.path_)) {
    other.video_.reset();
}

Encoder::~Encoder() {
    if (pipe_ >= 0) ::close(pipe_);
    // An unfinished ffmpeg would go on writing, or open its output only now, beside a
    // temporary that the writer is about to remove.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
}

std::variant<int, std::string> Encoder::wait() {
    siginfo_t info{};
    // Waited for without reaping, so that the process id is still ours when it leaves the
    // registry of what a quit signal ends.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
        if (errno == EINTR) continue;
        return system_text(errno);
    }
    norve_utils::interruption::end(std::exchange(slot_, norve_utils::interruption::NO_SLOT));
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno == EINTR) continue;
        return system_text(errno);
    }
    pid_ = -1;
    return status;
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
    const auto waited = wait();
    if (const auto* error = std::get_if<std::string>(&waited)) return *error;
    if (std::get<int>(waited) != 0) return std::string("ffmpeg failed writing ui.mp4");
    return std::nullopt;
}

std::optional<std::string> Encoder::commit() {
    if (pid_ >= 0 || !video_) return std::string("ffmpeg failed writing ui.mp4");
    auto error = video_->commit();
    video_.reset();
    if (error) return error->about(path_);
    return std::nullopt;
}

}  // namespace walkthrough

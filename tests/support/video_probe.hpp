// Reads back what Debian's ffprobe says of a video's first stream: "width,height,frames\n"
// with every frame decoded and counted, or an empty text when the prober fails.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dialogs/spawn.hpp"

namespace test_support {

inline std::string probe_video(const std::filesystem::path& video) {
    const auto run = dialogs::spawn("ffprobe",
                                    {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height,nb_read_frames", "-of", "csv=p=0", video.string()},
                                    dialogs::Piped::Output);
    if (!run.child) return {};
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(run.child->pipe, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(run.child->pipe);
    int status = 0;
    ::waitpid(run.child->pid, &status, 0);
    return status == 0 ? text : std::string();
}

}  // namespace test_support

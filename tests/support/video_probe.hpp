// Reads back what Debian's ffprobe says of a video's first stream: "width,height,frames\n"
// with every frame decoded and counted, or an empty text when the prober fails.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "dialogs/spawn.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"

namespace test_support {

inline std::string probe_video(const std::filesystem::path& video) {
    const auto run = dialogs::spawn("ffprobe",
                                    {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height,nb_read_frames", "-of", "csv=p=0", video.string()},
                                    dialogs::Piped::Output);
    if (!run.child) return {};
    const std::string text = read_to_end(run.child->pipe, "ffprobe's report");
    ::close(run.child->pipe);
    return exit_code(wait_child(run.child->pid, "ffprobe to end")) == 0 ? text : std::string();
}

}  // namespace test_support

// Walkthrough renderer: plays a timeline (walkthrough/timeline.hpp) against a dry guitar
// recording (the DI) and writes the amplifier's stereo output for the chosen segment as
// "audio.wav", with "render.json" describing the render. A video run also pipes a frame per
// video frame to the encoder, which writes "ui.mp4".
//
// One sample clock drives everything: the engine runs in chunks of at most 256 frames,
// cut wherever something must happen at an exact sample (an event, a video frame, a ramp's
// end, a 60 Hz tick while a ramp runs, the first recorded sample), so every parameter
// change lands on the sample its time implies. The engine's latency L is rendered ahead
// and dropped, so "audio.wav" starts with the output for the segment's first DI sample.
//
// Runs on the calling thread; prints one summary line on `out` and progress on `err`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "walkthrough/encoder.hpp"
#include "walkthrough/ramp.hpp"
#include "walkthrough/timeline.hpp"

namespace walkthrough {

// Where video frames come from: their size and the RGBA picture (rows top to bottom) at a
// timeline time. The headless editor is the real source; tests feed synthetic frames.
struct FrameSource {
    FrameSize size;
    std::function<std::span<const uint8_t>(double time)> capture;
};

struct Paths {
    std::filesystem::path timeline;
    std::string di;
    std::filesystem::path output;
};

// The whole run; the first error's message. A video run without a frame source is refused.
std::optional<std::string> run(const Paths& paths, const Options& options, std::ostream& out, std::ostream& err,
                               const FrameSource* frames = nullptr);

}  // namespace walkthrough

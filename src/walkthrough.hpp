// Walkthrough renderer: plays a timeline (walkthrough/timeline.hpp) against a dry guitar
// recording (the DI) and writes the amplifier's stereo output for the chosen segment as
// "audio.wav", with "render.json" describing the render. A video run also pipes a frame per
// video frame to the encoder, which writes "ui.mp4", and writes the views' "manifest.json".
// Each file is written into a temporary beside its place, and they all move into place one
// after the other once the run has succeeded: a run that fails or is interrupted leaves the
// folder's earlier files as they were.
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
#include <memory>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "walkthrough/encoder.hpp"
#include "walkthrough/pointer.hpp"
#include "walkthrough/ramp.hpp"
#include "walkthrough/timeline.hpp"

namespace params {
class ProParams;
}

namespace walkthrough {

// The editor side of a video run: the headless editor that the timeline's events drive and
// whose frames are captured. The editor library builds the real one
// (walkthrough/editor/stage.hpp); tests put a stand-in here to feed synthetic frames. Calls
// come from the renderer's one thread, in the order of the render loop.
class Stage {
public:
    virtual ~Stage() = default;
    virtual FrameSize size() const = 0;
    // Before the first chunk: saves the starting sound as a preset in "preset-library" when the
    // timeline names one, and lays out the views whose manifests manifest() gives.
    virtual std::optional<std::string> prepare(const Timeline& timeline, const std::filesystem::path& output) = 0;
    // The text of "manifest.json", as prepare() found it; the run writes it with its other
    // files once they all succeeded.
    virtual std::string manifest() const = 0;
    // The time of the chunk about to run; the editor's clock moves on by the time since the last.
    virtual void set_time(double t) = 0;
    // A preset or choose event coming due within 0.18 s: the pointer settles on its entry early.
    virtual std::optional<std::string> hover(const Cue& cue) = 0;
    // An event other than a param event; may start or end the drag path.
    virtual std::optional<std::string> perform(const Cue& cue, std::optional<PointerPath>& drag) = 0;
    // The pointer's way to the event's control, to arrive at `effective`; nothing when it
    // stays where it is.
    virtual std::optional<PointerPath> plan_approach(const Cue& cue, double now, double effective) = 0;
    // The pointer motion that shows a ramp of this parameter, while the button is held.
    virtual std::optional<DragGesture> drag_gesture(uint32_t id) = 0;
    virtual bool pressed() const = 0;
    virtual void move_pointer(Point to) = 0;
    // The editor as it looks now: size().bytes() of RGBA, rows top to bottom.
    virtual std::span<const uint8_t> capture() = 0;
};

// Builds the stage of a video run over the run's parameter set, for the timeline's starting
// preset and the scale; the first failure's message.
using StageBuilder = std::function<std::variant<std::unique_ptr<Stage>, std::string>(
    std::shared_ptr<params::ProParams> params, const std::string& initial_preset, float scale)>;

struct Paths {
    std::filesystem::path timeline;
    std::string di;
    std::filesystem::path output;
};

// The whole run; the first error's message. A video run without a stage builder is refused.
std::optional<std::string> run(const Paths& paths, const Options& options, std::ostream& out, std::ostream& err,
                               const StageBuilder& stage = {});

}  // namespace walkthrough

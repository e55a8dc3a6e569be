// Tuner session: the editor's side of one open tuner panel. While it exists the tap's open
// count includes it, so the audio thread fills the ring; every editor tick update() pulls the
// samples written since the last tick into a tuner::Detector matched to the tap's rate and
// refreshes the shown reading (at most four times a second for an unchanged note).
// Samples written before the panel opened are never analysed. Editor thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "tuner.hpp"
#include "tuner/detector.hpp"
#include "tuner/preferences.hpp"

namespace tuner {

struct ShownReading {
    double time = 0.0;  // detector seconds when it was taken
    Reading reading{};
    bool operator==(const ShownReading&) const = default;
};

class Session {
public:
    // Updates never copy more than this many samples; older ones are skipped.
    static constexpr uint64_t MAX_COPY = 32768;
    static constexpr double REFRESH_SECONDS = 0.25;

    Session(std::shared_ptr<Tap> tap, const Preferences& preferences);
    ~Session();
    Session(Session&&) = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;

    void update();
    // The user stepped the reference or toggled mute (the editor clamps and saves them).
    void retune(float reference, bool mute);

    const ShownReading& shown() const { return shown_; }
    const std::optional<Detector>& detector() const { return detector_; }
    float reference() const { return reference_; }
    // The tap's written count up to which samples were analysed.
    uint64_t read_position() const { return read_position_; }

private:
    std::optional<Detector> detector_;
    std::vector<float> scratch_;
    ShownReading shown_{};
    std::shared_ptr<Tap> tap_;
    uint64_t read_position_ = 0;
    float reference_ = 440.0f;
};

}  // namespace tuner

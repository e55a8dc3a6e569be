// The tuner panel's editor half: a session exists exactly while the panel is open, which
// keeps the tap's open-panel count raised for the audio thread; the preferences come from
// the maker folder when it opens and are saved when the user changes them.
#include "ui.hpp"

#include <cmath>

namespace ui {

namespace {
constexpr double TRACE_AGE = 4.1;  // seconds of pitch trace shown
}

void ProUi::open_tuner(bool open) {
    if (open == tuner_session.has_value()) return;
    if (!open) {
        tuner_session.reset();  // lowers the tap's open-panel count once
        return;
    }
    if (services.maker_folder) {
        tuner::Preferences saved = tuner::Preferences::load(*services.maker_folder);
        tuner_reference = saved.reference;
        tuner_mute = saved.mute;
    }
    // The session sets the mute flag before it raises the count, so the audio thread never
    // feeds an unmuted tap that should be muted.
    tuner_session.emplace(tuner_tap, tuner::Preferences{tuner_reference, tuner_mute});
}

void ProUi::change_tuning(std::optional<int32_t> reference_step, bool toggle_mute) {
    if (reference_step)
        tuner_reference = std::clamp(std::round(tuner_reference) + static_cast<float>(*reference_step),
                                     tuner::REFERENCE_MIN, tuner::REFERENCE_MAX);
    if (toggle_mute) tuner_mute = !tuner_mute;
    if (tuner_session) tuner_session->retune(tuner_reference, tuner_mute);
    if (!services.maker_folder) return;
    if (std::optional<std::string> failed = tuner::Preferences{tuner_reference, tuner_mute}.save(*services.maker_folder))
        report(*failed);
}

std::vector<std::pair<double, tuner::TracePoint>> trace_since(const std::vector<tuner::TracePoint>& trace, double now) {
    std::vector<std::pair<double, tuner::TracePoint>> out;
    for (const tuner::TracePoint& p : trace)
        if (now - p.time <= TRACE_AGE) out.emplace_back(now - p.time, p);
    return out;
}

std::vector<std::pair<double, tuner::TracePoint>> ProUi::tuner_trace() const {
    if (!tuner_session || !tuner_session->detector()) return {};
    const tuner::Detector& d = *tuner_session->detector();
    return trace_since(d.trace(), d.time());
}

TunerFace ProUi::tuner_face() const {
    TunerFace face;
    if (!tuner_session) return face;
    face.shown = tuner_session->shown();
    if (const std::optional<tuner::Detector>& d = tuner_session->detector()) {
        face.unpitched = d->unpitched_count() >= 4;
        if (d->reading().state == tuner::ReadingState::Live) face.live_cents = d->reading().cents;
    }
    face.trace = tuner_trace();
    return face;
}

}  // namespace ui

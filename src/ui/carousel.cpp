// The pedal carousel: three of the eight slots in view, moved with an animation that blends
// the knob faces and power glows from what was drawn when the move was made. The offline
// tools drive the same state through the frozen clock.
#include "ui.hpp"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr size_t LAST_FIRST = 5;  // slots 5, 6 and 7 in view
}

void ProUi::show_window(const Cache& cache, size_t index) {
    const size_t target = std::min(index, LAST_FIRST);
    if (target == carousel_first && !transition) return;
    const Instant at = now();
    const float position = carousel_position();

    Transition next;
    for (size_t k = 0; k < 3; ++k) {
        const size_t slot = carousel_first + k;
        uint32_t model = std::max<uint32_t>(effect_of(slot), 1);
        for (uint32_t j = 0; j < 4; ++j) {
            uint32_t id = params::ids::pedal_base(static_cast<uint32_t>(slot)) + 10 * model + j;
            widgets::KnobFace face = knob_face(cache, id, false);
            next.knobs[k][j] = {face.value, face.glow};
        }
        PowerGlow glow = power_glow(cache, k);
        next.glows[k] = {glow.glow, glow.occupied};
        next.old_slots[k] = shown_slot(k);
    }
    const float distance = std::max(std::fabs(static_cast<float>(target) - position), 1.0f);
    const double seconds = std::min(0.22 * std::pow(static_cast<double>(distance), 0.35), 0.32);
    next.start = at;
    next.duration = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(seconds * 1e9)));
    next.to = target;
    next.from = position;
    transition = next;
    carousel_first = target;
    measure(cache);
}

float ProUi::carousel_position() const {
    if (!transition) return static_cast<float>(carousel_first);
    float e = Transition::ease(transition->time(now()));
    return transition->from + (static_cast<float>(transition->to) - transition->from) * e;
}

size_t ProUi::shown_slot(size_t position) const {
    if (transition && transition->time(now()) < 0.5f) return transition->old_slots[position];
    return carousel_first + position;
}

void ProUi::advance(std::chrono::nanoseconds by) {
    services.clock.frozen = now() + by;
}

void ProUi::seek_transition(float fraction) {
    if (!transition) return;
    const double f = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
    services.clock.frozen =
        transition->start + std::chrono::nanoseconds(static_cast<int64_t>(std::llround(f * transition->duration.count())));
}

}  // namespace ui

/*
 * Turns a sliding window of tap times into a tempo, averaged from the oldest kept tap to the
 * newest.
 */
#include "metronome/tap.hpp"

#include <algorithm>
#include <cmath>

#include "metronome.hpp"

namespace metronome {

std::optional<uint32_t> Tap::tap(double now) {
    // A pause of more than 2 seconds starts a new tempo.
    if (count_ > 0 && now - times_[count_ - 1] > 2.0) count_ = 0;
    if (count_ == MAX_TAPS) {
        std::move(times_.begin() + 1, times_.end(), times_.begin());
        --count_;
    }
    times_[count_++] = now;
    const double span = times_[count_ - 1] - times_[0];
    if (count_ < 2 || !(span > 0.0)) return std::nullopt;
    // Five taps spanning 2.0 s hold four intervals: 4 x 60 / 2.0 = 120.
    const double tempo = std::round(double(count_ - 1) * 60.0 / span);
    return uint32_t(std::clamp(tempo, double(TEMPO_MIN), double(TEMPO_MAX)));
}

}  // namespace metronome

/*
 * Drains the tap's ring into the detector on each update and keeps the last reading worth showing.
 * The constructor starts at the tap's current written count, update() moves that point forward,
 * and retune() passes mute to the tap and the reference to a detector that already exists. The
 * detector is built only once there are samples and a positive rate, and is rebuilt when the rate
 * changes.
 */
#include "tuner/session.hpp"

#include <algorithm>

namespace tuner {

Session::Session(std::shared_ptr<Tap> tap, const Preferences& preferences)
    : tap_(std::move(tap)), reference_(preferences.reference) {
    scratch_.reserve(MAX_COPY);
    tap_->mute.store(preferences.mute);
    tap_->open_count.fetch_add(1);
    read_position_ = tap_->written.load(std::memory_order_acquire);
}

Session::~Session() {
    // A moved-from session holds a null tap, so each open is counted down once.
    if (tap_) tap_->open_count.fetch_sub(1);
}

void Session::update() {
    scratch_.clear();
    const uint64_t w = tap_->written.load(std::memory_order_acquire);
    const uint64_t p = std::min(read_position_, w);
    bool discontinuous = false;
    uint64_t start = p;
    if (w - p > MAX_COPY) {
        start = w - MAX_COPY;
        discontinuous = true;
    }
    for (uint64_t k = start; k < w; ++k) scratch_.push_back(tap_->ring[k % TAP_SIZE].load(std::memory_order_relaxed));

    // Samples the audio thread overwrote while we copied are not the ones we wanted.
    const uint64_t w2 = tap_->written.load(std::memory_order_acquire);
    // Sample k is intact until the count passes k + TAP_SIZE, so the excess is how many of the
    // oldest copies to drop.
    if (w2 - start > TAP_SIZE) {
        const uint64_t lost = std::min<uint64_t>(scratch_.size(), w2 - start - TAP_SIZE);
        scratch_.erase(scratch_.begin(), scratch_.begin() + ptrdiff_t(lost));
        discontinuous = true;
    }
    read_position_ = w;

    const float rate = tap_->sample_rate.load(std::memory_order_acquire);
    if (scratch_.empty() || !(rate > 0.0f)) return;
    if (!detector_ || detector_->input_rate() != rate) detector_.emplace(rate, reference_);
    if (discontinuous) detector_->forget_signal();
    detector_->push(scratch_);

    const Reading& now = detector_->reading();
    if (now.state == ReadingState::None) return;
    // Time here is decimated samples over their rate, so it advances only with audio.
    const double t = double(detector_->total_decimated()) / double(detector_->decimated_rate());
    if (shown_.reading.state == ReadingState::None || now.state != shown_.reading.state ||
        now.note != shown_.reading.note || t - shown_.time >= REFRESH_SECONDS)
        shown_ = {t, now};
}

void Session::retune(float reference, bool mute) {
    tap_->mute.store(mute);
    reference_ = reference;
    if (detector_ && detector_->reference() != reference) detector_->set_reference(reference);
}

}  // namespace tuner

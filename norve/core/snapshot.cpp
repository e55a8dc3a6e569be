/*
 * Copies snapshots from the working buffer to a published copy, each under its own mutex, and the
 * two are never held together.
 */
#include "norve/core/snapshot.hpp"

namespace norve_core::snapshot {

std::optional<Bytes> SnapshotSlot::read() const {
    if (!is_supported()) return std::nullopt;
    {
        std::lock_guard lock(published_lock_);
        if (published_) return *published_;
    }
    std::lock_guard lock(working_lock_);
    return working_;
}

std::optional<Bytes> SnapshotSlot::read_offthread() const {
    std::lock_guard lock(published_lock_);
    if (!published_) return std::nullopt;
    return *published_;
}

void SnapshotSlot::promote() {
    std::shared_ptr<const Bytes> copy;
    {
        std::lock_guard lock(working_lock_);
        // The copy holds the working lock, so a publish attempted meanwhile returns false.
        copy = std::make_shared<const Bytes>(working_);
    }
    std::lock_guard lock(published_lock_);
    published_ = std::move(copy);
}

Bytes save_extra(const SnapshotSlot& slot) {
    auto bytes = slot.read();
    // An unsupported slot and an empty snapshot both give empty bytes.
    return bytes ? std::move(*bytes) : Bytes{};
}

}  // namespace norve_core::snapshot

// The snapshot slot and the publishing switch of a plug-in instance.
//
// A plug-in object may write a snapshot of its own state after each processed chunk; the
// slot holds it for readers on other threads, and the host state's extra section is filled
// from it. The audio thread only try-locks the slot: a reader holding it costs the audio
// thread nothing but a skipped publish. Readers block on the slot's mutexes and never run
// on the audio thread.
//
// The publishing switch starts on and turns off for good the first time a plug-in object
// reports that it wrote nothing while the slot is unsupported, so a plug-in without
// snapshots pays for one publish in its life.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "norve/core/custom_state.hpp"

namespace norve_core::snapshot {

using Bytes = custom_state::Bytes;

class SnapshotSlot {
public:
    explicit SnapshotSlot(size_t capacity) { working_.reserve(capacity); }
    static std::shared_ptr<SnapshotSlot> with_capacity(size_t capacity) {
        return std::make_shared<SnapshotSlot>(capacity);
    }

    // Audio thread (after a chunk) or main thread (after an apply). Try-locks the working
    // buffer; when it is taken returns false and nothing is written. Otherwise clears it and
    // runs write(buffer, nothing_written), then returns true.
    template <typename Writer>
    bool publish(Writer&& write, bool& nothing_written) {
        std::unique_lock lock(working_lock_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        working_.clear();
        nothing_written = false;
        write(working_, nothing_written);
        return true;
    }

    bool is_supported() const { return supported_.load(std::memory_order_acquire); }
    // Nothing in this product's plug-in object supports snapshots; a framework user that
    // does switches it on before processing starts.
    void set_supported(bool supported) { supported_.store(supported, std::memory_order_release); }

    // Host main thread: absent while unsupported; otherwise the published copy, or the
    // working buffer when nothing was published yet.
    std::optional<Bytes> read() const;
    // Any thread but the audio thread: the published copy or absent.
    std::optional<Bytes> read_offthread() const;
    // Main thread: makes the working buffer the published copy.
    void promote();

private:
    mutable std::mutex working_lock_;  // mutex A
    Bytes working_;
    mutable std::mutex published_lock_;  // mutex B
    std::shared_ptr<const Bytes> published_;
    std::atomic<bool> supported_{false};
};

enum class Published { Off, Busy, Written, NothingWritten };

// The shell's publishing flag over one slot.
class PublishingSwitch {
public:
    explicit PublishingSwitch(std::shared_ptr<SnapshotSlot> slot) : slot_(std::move(slot)) {}

    bool on() const { return on_.load(std::memory_order_relaxed); }
    const std::shared_ptr<SnapshotSlot>& slot() const { return slot_; }

    // Main or audio thread: publishes through the slot while the switch is on. Written
    // means a snapshot is in the slot (the shell clears its out-of-date mark).
    template <typename Writer>
    Published republish(Writer&& write) {
        if (!on()) return Published::Off;
        bool nothing_written = false;
        if (!slot_->publish(write, nothing_written)) return Published::Busy;
        if (!nothing_written) return Published::Written;
        if (!slot_->is_supported()) on_.store(false, std::memory_order_relaxed);
        return Published::NothingWritten;
    }

private:
    std::shared_ptr<SnapshotSlot> slot_;
    std::atomic<bool> on_{true};
};

// The host state's extra section: the slot's snapshot, or nothing when there is none.
Bytes save_extra(const SnapshotSlot& slot);

}  // namespace norve_core::snapshot

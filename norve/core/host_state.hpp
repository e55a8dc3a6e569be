// Host state exchange of one plug-in instance: what the save, load and activation
// callbacks do with the state blob, and how a state loaded while processing runs reaches
// the audio thread.
//
// A load writes the values and persisted fields into the shared parameter tree at once.
// While the instance is inactive the parsed state is also applied to the plug-in object at
// once; while it is active (and always under the Audio Unit policy) it waits in the
// one-state pending queue, and the audio thread applies it at the start of its next block,
// before that block's own parameter events. Deactivation applies a waiting state.
//
// Threads: load, save and set_active on the host's main thread; apply_pending on the audio
// thread (allocation-free, lock-free: the spent state goes back to the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "norve/core/params.hpp"
#include "norve/core/pending_state.hpp"
#include "norve/core/plugin_state.hpp"
#include "norve/core/state_blob.hpp"

namespace norve_core::host_state {

using norve_core::state_blob::Bytes;
using norve_core::state_blob::DeserializedState;

// When a loaded state waits for the audio thread: the VST3 rule queues only while the
// instance is active; the Audio Unit rule always queues.
enum class QueuePolicy { WhenActive, Always };

// The blob for the host: collect_values, the given extra section and serialize_persist.
Bytes save(const Params& tree, uint64_t plugin_hash, std::span<const uint8_t> extra = {});

// Parses bytes and, on success, writes every value with set_plain in blob order, then the
// persisted fields with load_persist, then snaps the smoothers. Reports a foreign version
// and a corrupt envelope with one "norve:" line on standard error; ignores other plug-ins'
// blobs and other bytes silently. Absent, with nothing changed, when refused.
std::optional<DeserializedState> restore(Params& tree, std::span<const uint8_t> bytes, uint64_t plugin_hash);

class StateExchange {
public:
    // apply_now: the immediate apply on the main thread (apply_state to the plug-in
    // object, then snapshot republication); the shell supplies it.
    using ApplyNow = std::function<void(const DeserializedState&)>;

    StateExchange(std::shared_ptr<Params> tree, uint64_t plugin_hash, QueuePolicy policy, ApplyNow apply_now);

    // Load callback: true when the state was accepted.
    bool load(std::span<const uint8_t> bytes);
    // Save callback. Under the VST3 rule a state that waits while the instance is inactive
    // is applied first, so that what was loaded is what gets saved.
    Bytes save(std::span<const uint8_t> extra = {});
    // Activation callback; going inactive applies a waiting state at once.
    void set_active(bool active);
    bool active() const { return active_.load(std::memory_order_acquire); }

    // Audio thread, at the start of a block: applies at most one waiting state through
    // apply(const DeserializedState&). True when one was applied.
    template <typename Apply>
    bool apply_pending(Apply&& apply) {
        return pending_.take_on_audio_thread(apply);
    }

    pending_state::PendingState& pending() { return pending_; }
    uint64_t plugin_hash() const { return hash_; }

private:
    void apply_waiting_now();

    std::shared_ptr<Params> tree_;
    uint64_t hash_;
    QueuePolicy policy_;
    ApplyNow apply_now_;
    std::atomic<bool> active_{false};
    pending_state::PendingState pending_;
};

}  // namespace norve_core::host_state

// The pending-state queue: room for exactly one parsed state that the main thread hands
// to the audio thread while processing runs. A newer state replaces one that still waits.
//
// Both sides are lock-free and neither waits. The audio thread takes the waiting state,
// applies it and hands the spent storage back through a lock-free list; the main thread
// frees it at its next offer, take or release_spent (or when the queue is destroyed), so
// the audio thread never calls the allocator.
//
// Threads: offer, take and release_spent on the main thread (one caller at a time);
// take_on_audio_thread on the audio thread.
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "norve/core/state_blob.hpp"

namespace norve_core::pending_state {

class PendingState {
public:
    using State = norve_core::state_blob::DeserializedState;

    PendingState() = default;
    PendingState(const PendingState&) = delete;
    PendingState& operator=(const PendingState&) = delete;
    ~PendingState();

    // Main thread: queues a state; one that still waits is dropped.
    void offer(State state);
    // Main thread: removes the waiting state, if any (deactivation, save while inactive).
    std::optional<State> take();
    // Main thread: frees the storage of states the audio thread has applied.
    void release_spent();

    bool has_waiting() const { return waiting_.load(std::memory_order_acquire) != nullptr; }

    // Audio thread: takes at most one waiting state and calls apply(const State&) with it.
    // Allocates nothing, frees nothing, takes no lock. True when a state was applied.
    template <typename Apply>
    bool take_on_audio_thread(Apply&& apply) {
        Node* node = waiting_.exchange(nullptr, std::memory_order_acq_rel);
        if (node == nullptr) return false;
        apply(std::as_const(node->state));
        retire(node);
        return true;
    }

private:
    struct Node {
        State state;
        Node* next = nullptr;
    };

    // Pushes onto the spent list; single pusher (audio), the main thread only detaches the
    // whole list, so there is no ABA hazard.
    void retire(Node* node) {
        node->next = spent_.load(std::memory_order_relaxed);
        while (!spent_.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_relaxed)) {
        }
    }

    std::atomic<Node*> waiting_{nullptr};
    std::atomic<Node*> spent_{nullptr};
    static_assert(std::atomic<Node*>::is_always_lock_free);
};

}  // namespace norve_core::pending_state

/*
 * Passes states between threads by exchanging node pointers, so whichever side swaps a node out of
 * waiting_ is its sole owner.
 */
#include "norve/core/pending_state.hpp"

namespace norve_core::pending_state {

PendingState::~PendingState() {
    release_spent();
    delete waiting_.exchange(nullptr, std::memory_order_acq_rel);
}

void PendingState::offer(State state) {
    release_spent();
    auto* node = new Node{std::move(state)};
    // The old pointer is null if the audio thread took that state first, and deleting null does
    // nothing.
    delete waiting_.exchange(node, std::memory_order_acq_rel);
}

std::optional<PendingState::State> PendingState::take() {
    release_spent();
    Node* node = waiting_.exchange(nullptr, std::memory_order_acq_rel);
    if (node == nullptr) return std::nullopt;
    std::optional<State> state(std::move(node->state));
    delete node;
    return state;
}

void PendingState::release_spent() {
    // Acquire pairs with the release in retire.
    Node* node = spent_.exchange(nullptr, std::memory_order_acquire);
    while (node != nullptr) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

}  // namespace norve_core::pending_state

#include "norve/core/audio_thread.hpp"

#include <pthread.h>

namespace norve_core::audio_thread {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

// 0 marks a free slot; pthread_self() is never 0 on Linux.
std::atomic<uintptr_t> marked[MAX_MARKED_THREADS];

uintptr_t self() noexcept { return static_cast<uintptr_t>(::pthread_self()); }

}  // namespace

Mark::Mark() noexcept {
    if (current()) return;  // an outer mark holds the slot
    const uintptr_t me = self();
    for (auto& slot : marked) {
        uintptr_t free = 0;
        if (slot.compare_exchange_strong(free, me, std::memory_order_relaxed)) {
            slot_ = &slot;
            return;
        }
    }
}

Mark::~Mark() {
    if (slot_) slot_->store(0, std::memory_order_relaxed);
}

bool current() noexcept {
    const uintptr_t me = self();
    for (const auto& slot : marked)
        if (slot.load(std::memory_order_relaxed) == me) return true;
    return false;
}

}  // namespace norve_core::audio_thread

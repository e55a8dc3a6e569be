// User impulse-response selection: one WAV file path per cabinet path, shared between the
// parameter tree, the engine and the editor. Copies of an IrPath share one state.
// (Decoding on a loader thread is added with the cabinet's user responses.)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "norve/core/custom_state.hpp"

namespace ir {

enum class Side { Left, Right };

struct Slot {
    std::string path;
    uint64_t generation = 0;
};

struct Shared {
    std::shared_mutex lock;
    Slot slot;
    std::atomic<uint64_t> change_counter{0};
    bool detached = false;
};

class IrPath final : public norve_core::custom_state::PersistField {
public:
    IrPath();
    // Selects a file (an empty path clears the selection).
    void load(const std::string& path);
    std::string path() const;
    uint64_t change_counter() const { return shared_->change_counter.load(std::memory_order_acquire); }

    void persist_write(norve_core::custom_state::Bytes& out) const override;
    void persist_read(norve_core::custom_state::StateCursor& cursor) override;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace ir

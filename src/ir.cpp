#include "ir.hpp"

#include <filesystem>
#include <mutex>

namespace ir {

IrPath::IrPath() : shared_(std::make_shared<Shared>()) {}

void IrPath::load(const std::string& path) {
    {
        std::unique_lock guard(shared_->lock);
        ++shared_->slot.generation;
        shared_->slot.path = path;
    }
    shared_->change_counter.fetch_add(1, std::memory_order_acq_rel);
}

std::string IrPath::path() const {
    std::shared_lock guard(shared_->lock);
    return shared_->slot.path;
}

void IrPath::persist_write(norve_core::custom_state::Bytes& out) const {
    norve_core::custom_state::StateField::write_field(out, path());
}

void IrPath::persist_read(norve_core::custom_state::StateCursor& cursor) {
    auto text = norve_core::custom_state::StateField::read_string(cursor);
    if (!text) return;
    // Restoring the same state must not reload the file: compare component by component.
    if (std::filesystem::path(*text) == std::filesystem::path(path())) return;
    load(*text);
}

}  // namespace ir

/*
 * Saves the parameter tree as a blob and brings it back in two stages: restore writes the tree,
 * then StateExchange hands the parsed state to the plug-in object. The second stage runs at once
 * through apply_now_, or the state waits in pending_ until the audio thread or a main-thread call
 * takes it. Under WhenActive, active_ chooses between the two.
 */
#include "norve/core/host_state.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace norve_core::host_state {

namespace st = norve_core::state_blob;

Bytes save(const Params& tree, uint64_t plugin_hash, std::span<const uint8_t> extra) {
    const auto values = tree.collect_values();
    const auto persisted = tree.serialize_persist();
    return st::serialize_state(plugin_hash, values.ids, values.values, extra, persisted);
}

std::optional<DeserializedState> restore(Params& tree, std::span<const uint8_t> bytes, uint64_t plugin_hash) {
    if (bytes.empty()) return std::nullopt;
    auto result = st::parse_state(bytes, plugin_hash);
    if (const auto* other = std::get_if<st::parse::OtherVersion>(&result)) {
        fmt::print(stderr, "norve: state blob carries envelope version {}; this build reads version 1 - load failed\n",
                   other->version);
        return std::nullopt;
    }
    if (std::holds_alternative<st::parse::Corrupt>(result)) {
        fmt::print(stderr, "norve: state blob is a corrupt norve envelope - load failed\n");
        return std::nullopt;
    }
    auto* ok = std::get_if<st::parse::Ok>(&result);
    if (ok == nullptr) return std::nullopt;  // not a state blob, or another plug-in's
    for (const auto& [id, value] : ok->state.parameters) tree.set_plain(id, value);
    tree.load_persist(ok->state.persisted);
    // Snapping follows the value writes because a float parameter's smoother snaps to the value
    // its cell holds at that moment.
    tree.snap_smoothers();
    return std::move(ok->state);
}

StateExchange::StateExchange(std::shared_ptr<Params> tree, uint64_t plugin_hash, QueuePolicy policy,
                             ApplyNow apply_now)
    : tree_(std::move(tree)), hash_(plugin_hash), policy_(policy), apply_now_(std::move(apply_now)) {}

bool StateExchange::load(std::span<const uint8_t> bytes) {
    auto state = restore(*tree_, bytes, hash_);
    if (!state) return false;
    if (policy_ == QueuePolicy::Always || active()) {
        pending_.offer(std::move(*state));
    } else {
        apply_now_(*state);
    }
    return true;
}

void StateExchange::apply_waiting_now() {
    // Taking the state out of the queue first means it is applied once; an empty queue does
    // nothing.
    if (auto state = pending_.take()) apply_now_(*state);
}

Bytes StateExchange::save(std::span<const uint8_t> extra) {
    // Under Always a waiting state stays queued, yet the blob still carries its parameters, since
    // restore has already written them to the tree.
    if (policy_ == QueuePolicy::WhenActive && !active()) apply_waiting_now();
    pending_.release_spent();
    return host_state::save(*tree_, hash_, extra);
}

void StateExchange::set_active(bool active) {
    active_.store(active, std::memory_order_release);
    // Deactivation drains the queue under both policies; activation leaves it to the audio thread.
    if (!active) apply_waiting_now();
    pending_.release_spent();
}

}  // namespace norve_core::host_state

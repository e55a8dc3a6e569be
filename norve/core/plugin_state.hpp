// The framework's side of a plug-in's saved state: the plug-in hash that keeps one
// plug-in's blobs out of another, the error a plug-in's extra-section loader may return,
// and apply_state, which writes a parsed state's values into a parameter tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "norve/core/params.hpp"
#include "norve/core/state_blob.hpp"

namespace norve_core::plugin_state {

// 64-bit FNV-1a over the bytes, one byte at a time; the empty text gives the offset basis.
constexpr uint64_t fnv1a_64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The plug-in hash: FNV-1a of the bundle identifier, the same for every build that is to
// exchange states and presets.
constexpr uint64_t shared_plugin_state_hash(std::string_view bundle_identifier) {
    return fnv1a_64(bundle_identifier);
}

// Refusal of a plug-in's extra-section loader: a message of the plug-in's own, shown as it
// is, or malformed data, shown as "malformed state: {detail}".
struct StateLoadError {
    struct Message { std::string text; };
    struct Malformed { std::string detail; };
    std::variant<Message, Malformed> form;

    std::string text() const;
};

// Writes every (id, value) in order with set_plain, then snaps the smoothers. Persisted
// fields are not touched. Allocation-free and lock-free, so the audio thread may call it.
void apply_state(Params& params, const norve_core::state_blob::DeserializedState& state);

}  // namespace norve_core::plugin_state

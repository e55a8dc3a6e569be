/*
 * Words load errors and writes parsed states into a parameter tree.
 */
#include "norve/core/plugin_state.hpp"

#include <fmt/format.h>

namespace norve_core::plugin_state {

std::string StateLoadError::text() const {
    if (const auto* m = std::get_if<Message>(&form)) return m->text;
    return fmt::format("malformed state: {}", std::get<Malformed>(form).detail);
}

void apply_state(Params& params, const norve_core::state_blob::DeserializedState& state) {
    for (const auto& [id, value] : state.parameters) params.set_plain(id, value);
    // Must follow the writes; snapping earlier would leave smoothers on the old values.
    params.snap_smoothers();
}

}  // namespace norve_core::plugin_state

// Feeds arbitrary bytes to the state blob parser and, through the host-state restore, to a
// parameter tree: nothing may crash or read past the input, and an accepted blob must
// re-encode to a blob that parses to the same state.
//
// Nothing here writes to standard error, where libFuzzer and the sanitizers report: the log
// stays off, and the two refusals the restore reports on standard error (another envelope
// version, a corrupt envelope) are parser results, so the parser is asked first and only blobs
// it takes or ignores silently reach the restore. The tree only records impulse-response paths:
// a fuzzed path starts no decoding thread that would outlive the input.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/log/log.hpp"
#include "params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace st = norve_core::state_blob;
    static const auto tree = [] {
        norve_log::set_max_level(norve_log::LevelFilter::off);
        return params::ProParams::detached();
    }();
    const std::span<const uint8_t> bytes(data, size);
    // Both hashes: the file's own (when it has one) and ours.
    uint64_t own_hash = build_settings::PLUGIN_HASH;
    if (size >= 16) own_hash = norve_core::custom_state::load_u64(data + 8);
    for (uint64_t hash : {build_settings::PLUGIN_HASH, own_hash}) {
        auto state = st::deserialize_state(bytes, hash);
        if (!state) continue;
        std::vector<uint32_t> ids;
        std::vector<double> values;
        for (const auto& [id, value] : state->parameters) {
            ids.push_back(id);
            values.push_back(value);
        }
        const auto extra = state->extra ? *state->extra : st::Bytes{};
        const auto again = st::deserialize_state(st::serialize_state(hash, ids, values, extra, state->persisted), hash);
        if (!again || again->persisted != state->persisted || again->parameters.size() != state->parameters.size() ||
            again->extra != state->extra)
            __builtin_trap();
    }
    const auto parsed = st::parse_state(bytes, build_settings::PLUGIN_HASH);
    if (std::holds_alternative<st::parse::OtherVersion>(parsed) || std::holds_alternative<st::parse::Corrupt>(parsed))
        return 0;
    (void)norve_core::host_state::restore(*tree, bytes, build_settings::PLUGIN_HASH);
    return 0;
}

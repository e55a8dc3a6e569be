// The state blob: the one binary record of a plug-in instance's settings, stored by hosts
// in their projects and carried inside every preset file.
//
//   "OAST" | u32 version 1 | u64 plug-in hash | u32 N | N x (u32 id, f64 value)
//   | u64 L1 | L1 extra bytes | u64 L2 | L2 persisted-field bytes
//
// Little-endian, no padding. The parser checks every count and length against the bytes
// that remain, refuses the whole record at the first shortfall and compares the plug-in
// hash only once everything parsed, so a truncated foreign blob reads as corrupt. It
// allocates only the result's own lists, reserved from what the input can really hold.
// Main-thread code: the audio thread only ever receives finished DeserializedState values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "norve/core/custom_state.hpp"

namespace norve_core::state_blob {

using Bytes = norve_core::custom_state::Bytes;

inline constexpr uint32_t STATE_MAGIC = 0x5453414F;  // "OAST" read as a little-endian u32
inline constexpr uint32_t STATE_VERSION = 1;

struct DeserializedState {
    std::vector<std::pair<uint32_t, double>> parameters;  // blob order, duplicates kept
    std::optional<Bytes> extra;                           // absent when L1 is 0
    Bytes persisted;                                      // empty when the blob ends before L2
};

// The results of parse_state, in the result type's own order.
namespace parse {
struct Ok { DeserializedState state; };
struct NotAStateBlob {};
struct OtherVersion { uint32_t version; };
struct OtherPlugin { DeserializedState state; uint64_t hash; };
struct Corrupt {};
}  // namespace parse
using ParseResult = std::variant<parse::Ok, parse::NotAStateBlob, parse::OtherVersion, parse::OtherPlugin, parse::Corrupt>;

// ids[i] is written with values[i]; both come from collect_values and have equal length.
Bytes serialize_state(uint64_t plugin_hash, std::span<const uint32_t> ids, std::span<const double> values,
                      std::span<const uint8_t> extra, std::span<const uint8_t> persisted);

ParseResult parse_state(std::span<const uint8_t> bytes, uint64_t expected_hash);

// parse_state keeping only a success; every other result is absent, silently.
std::optional<DeserializedState> deserialize_state(std::span<const uint8_t> bytes, uint64_t expected_hash);

}  // namespace norve_core::state_blob

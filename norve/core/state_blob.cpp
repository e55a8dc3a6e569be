/*
 * Writes and parses the saved-state blob: magic, version, plug-in hash, entry count, the entries,
 * then the extra and persisted sections, each behind a 64-bit length. The parser checks the
 * remaining length before each read, because the load helpers get only a pointer.
 */
#include "norve/core/state_blob.hpp"

#include <algorithm>
#include <bit>

namespace norve_core::state_blob {

namespace cs = norve_core::custom_state;

Bytes serialize_state(uint64_t plugin_hash, std::span<const uint32_t> ids, std::span<const double> values,
                      std::span<const uint8_t> extra, std::span<const uint8_t> persisted) {
    Bytes out;
    // The 36 bytes are a 20-byte header and two 8-byte lengths; an entry is a 4-byte id and an
    // 8-byte value. Two parameters with empty sections take 60.
    out.reserve(36 + 12 * ids.size() + extra.size() + persisted.size());
    cs::append_u32(out, STATE_MAGIC);
    cs::append_u32(out, STATE_VERSION);
    cs::append_u64(out, plugin_hash);
    cs::append_u32(out, static_cast<uint32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        cs::append_u32(out, ids[i]);
        // A missing value is written as 0.0, which keeps the entries in step with the count.
        cs::append_f64(out, i < values.size() ? values[i] : 0.0);
    }
    cs::append_u64(out, extra.size());
    cs::append_bytes(out, extra);
    cs::append_u64(out, persisted.size());
    cs::append_bytes(out, persisted);
    return out;
}

ParseResult parse_state(std::span<const uint8_t> bytes, uint64_t expected_hash) {
    const size_t len = bytes.size();
    const uint8_t* data = bytes.data();
    if (len < 8 || cs::load_u32(data) != STATE_MAGIC) return parse::NotAStateBlob{};
    const uint32_t version = cs::load_u32(data + 4);
    if (version != STATE_VERSION) return parse::OtherVersion{version};
    if (len < 20) return parse::Corrupt{};

    const uint64_t hash = cs::load_u64(data + 8);
    const uint32_t count = cs::load_u32(data + 16);
    // Never reserve more entries than the blob can hold: a huge N in a short blob costs nothing.
    const size_t fits = (len - 20) / 12;
    DeserializedState state;
    state.parameters.reserve(std::min<size_t>(count, fits));
    for (size_t i = 0; i < count; ++i) {
        // A 44-byte blob fits two entries, so a count of 3 fails here at i = 2, before the read.
        if (i == fits) return parse::Corrupt{};
        const uint8_t* entry = data + 20 + 12 * i;
        state.parameters.emplace_back(cs::load_u32(entry), std::bit_cast<double>(cs::load_u64(entry + 4)));
    }

    size_t p = 20 + 12 * size_t(count);
    if (p + 8 > len) return parse::Corrupt{};
    const uint64_t extra_length = cs::load_u64(data + p);
    p += 8;
    // A zero length leaves extra unset, so an empty section reads back as absent.
    if (extra_length != 0) {
        // p <= len here, so comparing against what remains cannot overflow.
        if (extra_length > len - p) return parse::Corrupt{};
        state.extra.emplace(data + p, data + p + extra_length);
        p += extra_length;
    }
    // The persisted section is optional: with fewer than 8 bytes left, persisted stays empty and
    // parsing succeeds.
    if (len - p >= 8) {
        const uint64_t persisted_length = cs::load_u64(data + p);
        p += 8;
        if (persisted_length > len - p) return parse::Corrupt{};
        state.persisted.assign(data + p, data + p + persisted_length);
    }

    // Compared last, so another plug-in's blob is returned fully parsed along with its hash.
    if (hash != expected_hash) return parse::OtherPlugin{std::move(state), hash};
    return parse::Ok{std::move(state)};
}

std::optional<DeserializedState> deserialize_state(std::span<const uint8_t> bytes, uint64_t expected_hash) {
    auto result = parse_state(bytes, expected_hash);
    if (auto* ok = std::get_if<parse::Ok>(&result)) return std::move(ok->state);
    return std::nullopt;
}

}  // namespace norve_core::state_blob

// The state blob: byte layout, round trips of the whole parameter tree, and refusal of
// every damaged input without a partial apply.
#include "norve/core/state_blob.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "norve/core/plugin_state.hpp"
#include "params.hpp"

namespace {

namespace st = norve_core::state_blob;
namespace cs = norve_core::custom_state;
using st::Bytes;

constexpr uint64_t HASH = build_settings::PLUGIN_HASH;

// A tree with every parameter moved off its default, both impulse-response paths and a
// preset key, so that a round trip that loses anything shows.
void make_distinct(params::ProParams& tree) {
    const auto infos = tree.param_infos();
    // The values run from 0.00 to 1.00 in steps of 37 modulo 101: 0, 0.37, 0.74, then 111 % 101 =
    // 10, so 0.10. As 101 is prime, a value repeats only after 101 parameters, so neighbours get
    // different inputs and swapped entries are likely to show.
    for (size_t i = 0; i < infos.size(); ++i) tree.set_normalized(infos[i].id, double((i * 37) % 101) / 100.0);
    tree.ir_left.load("/irs/Left Cab.wav");
    tree.ir_right.load("/irs/right \xc3\xa9.wav");
    tree.preset.set("user:Live/Lead");
}

int result_index(const st::ParseResult& r) { return int(r.index()); }
// These numbers are positions in the ParseResult variant, so they must follow the order of its
// alternatives. Reordering the variant would make every comparison through result_index mean
// something else.
constexpr int OK = 0, NOT_A_BLOB = 1, OTHER_VERSION = 2, OTHER_PLUGIN = 3, CORRUPT = 4;

// Writes the low byte first whatever the machine's own byte order. The caller must make sure that
// four bytes exist from position at on, as nothing here grows or checks the buffer.
void put_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put_u64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(PluginHash, IsFnv1a64OfTheBundleIdentifier) {
    // Published FNV-1a test vectors.
    EXPECT_EQ(norve_core::plugin_state::fnv1a_64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(norve_core::plugin_state::fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(norve_core::plugin_state::fnv1a_64("foobar"), 0x85944171f73967e8ull);
    // Ties the build setting to the identifier. The hash is stored in each saved blob, so a change
    // to either would make states saved before count as another plug-in's.
    EXPECT_EQ(HASH, norve_core::plugin_state::fnv1a_64("com.kestrune.quorva-amp-pro-2"));
}

TEST(StateBlob, LayoutOfOneEntryWithExtraAndPersistedBytes) {
    const uint32_t ids[] = {0x010203};
    const double values[] = {-2.5};
    const uint8_t extra[] = {9, 8, 7};
    const uint8_t persisted[] = {1, 2};
    const Bytes blob = st::serialize_state(0x1122334455667788ull, ids, values, extra, persisted);
    // The fixed 36 bytes are magic 4, version 4, hash 8, entry count 4 and two 8-byte section
    // lengths. An entry adds 12, a 4-byte id and an 8-byte double, so this blob has 36 + 12 + 3 +
    // 2 = 53 bytes.
    ASSERT_EQ(blob.size(), 36u + 12 + 3 + 2);
    const Bytes expected_head = {'O', 'A', 'S', 'T', 1, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0,
                                 0x03, 0x02, 0x01, 0};
    EXPECT_TRUE(std::equal(expected_head.begin(), expected_head.end(), blob.begin()));
    double value = 0;
    // The value starts at 24, after the 20-byte header and the 4-byte id. Copying the bytes avoids
    // reading a double through a pointer to bytes, which the language does not allow.
    std::memcpy(&value, blob.data() + 24, 8);
    EXPECT_EQ(value, -2.5);
    // The tail starts at 32, where the single entry ends: length 3, the three extra bytes, length
    // 2, then the two persisted bytes.
    const Bytes expected_tail = {3, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_TRUE(std::equal(expected_tail.begin(), expected_tail.end(), blob.begin() + 32));
}

TEST(StateBlob, WholeTreeRoundTripsByteExactly) {
    params::ProParams source;
    make_distinct(source);
    const Bytes blob = norve_core::host_state::save(source, HASH);
    const auto persisted = source.serialize_persist();
    EXPECT_EQ(blob.size(), 36 + 12 * params::PARAM_COUNT + persisted.size());

    auto parsed = st::parse_state(blob, HASH);
    ASSERT_EQ(result_index(parsed), OK);
    const auto& state = std::get<st::parse::Ok>(parsed).state;
    const auto values = source.collect_values();
    ASSERT_EQ(state.parameters.size(), params::PARAM_COUNT);
    for (size_t i = 0; i < values.ids.size(); ++i) {
        EXPECT_EQ(state.parameters[i].first, values.ids[i]);
        EXPECT_EQ(state.parameters[i].second, values.values[i]) << values.ids[i];
    }
    EXPECT_FALSE(state.extra.has_value());
    EXPECT_EQ(state.persisted, persisted);

    params::ProParams target;
    ASSERT_TRUE(norve_core::host_state::restore(target, blob, HASH).has_value());
    EXPECT_EQ(target.preset.get(), "user:Live/Lead");
    EXPECT_EQ(target.ir_right.path(), "/irs/right \xc3\xa9.wav");
    // Comparing the whole blob again catches any lost or altered field that the two checks above
    // don't name.
    EXPECT_EQ(norve_core::host_state::save(target, HASH), blob);
}

TEST(StateBlob, ForeignHashIsAnotherPlugin) {
    params::ProParams tree;
    const Bytes blob = norve_core::host_state::save(tree, HASH);
    auto parsed = st::parse_state(blob, HASH + 1);
    ASSERT_EQ(result_index(parsed), OTHER_PLUGIN);
    // The result carries the hash found in the blob, not the one that was asked for.
    EXPECT_EQ(std::get<st::parse::OtherPlugin>(parsed).hash, HASH);
    EXPECT_FALSE(st::deserialize_state(blob, HASH + 1).has_value());
}

// Edge cases built byte by byte: each gives the listed result.
TEST(StateBlob, HandBuiltInputs) {
    // Writes a field only if it fits completely into total, so short inputs end in a partly zeroed
    // header. All remaining bytes are zero, which makes both section lengths 0 unless a case sets
    // them.
    const auto header = [](uint32_t version, uint64_t hash, uint32_t count, size_t total) {
        Bytes b(total, 0);
        const char magic[] = "OAST";
        for (size_t i = 0; i < 4 && i < total; ++i) b[i] = uint8_t(magic[i]);
        if (total >= 8) put_u32(b, 4, version);
        if (total >= 16) put_u64(b, 8, hash);
        if (total >= 20) put_u32(b, 16, count);
        return b;
    };
    // Takes the blob by value, so it patches a copy and can be wrapped around a header call.
    const auto with = [](Bytes b, size_t at, uint64_t v) { put_u64(b, at, v); return b; };
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    Bytes wrong_magic = header(1, HASH, 0, 28);
    wrong_magic[0] = 'X';
    // The 39 bytes are the 20-byte header, the length 3 at offset 20, three zero bytes of extra
    // and a complete second length of 0.
    Bytes l1_three = with(header(1, HASH, 0, 39), 20, 3);
    Bytes trailing = header(1, HASH, 0, 36);
    trailing.insert(trailing.end(), {1, 2, 3});
    // The huge numbers aim at sums that wrap around. In 32 bits, 0xFFFFFFFF entries of 12 bytes
    // plus 28 come to 16, which would seem to fit into 28 bytes. An L2 of 2^64 - 4 added to offset
    // 36 wraps to 32, inside the 36 bytes. Lengths must therefore be compared with the bytes that
    // remain.
    const Case cases[] = {
        {"7 bytes", Bytes{'O', 'A', 'S', 'T', 1, 0, 0}, NOT_A_BLOB},
        {"8 bytes, other magic", Bytes(8, 'x'), NOT_A_BLOB},
        {"wrong magic, full blob", wrong_magic, NOT_A_BLOB},
        {"version 2, nothing after it", header(2, 0, 0, 8), OTHER_VERSION},
        {"19 bytes", header(1, HASH, 0, 19), CORRUPT},
        {"N = 0, 27 bytes", header(1, HASH, 0, 27), CORRUPT},
        {"N = 0, 28 bytes", header(1, HASH, 0, 28), OK},
        {"N = 1,000,000 in 40 bytes", header(1, HASH, 1'000'000, 40), CORRUPT},
        {"N = 0xFFFFFFFF in 28 bytes", header(1, HASH, 0xFFFFFFFF, 28), CORRUPT},
        {"truncated and foreign", header(1, HASH + 1, 0, 27), CORRUPT},
        {"L1 past the end", with(header(1, HASH, 0, 30), 20, 3), CORRUPT},
        {"L1 huge", with(header(1, HASH, 0, 36), 20, std::numeric_limits<uint64_t>::max()), CORRUPT},
        {"L1 = 3 with three bytes, then the end", l1_three, OK},
        {"ends in the middle of L2", header(1, HASH, 0, 35), OK},
        {"L2 promises one byte too many", with(header(1, HASH, 0, 40), 28, 5), CORRUPT},
        {"L2 huge", with(header(1, HASH, 0, 36), 28, std::numeric_limits<uint64_t>::max() - 3), CORRUPT},
        {"bytes after the persisted section", trailing, OK},
    };
    // The cases also fix which verdict wins. An unsupported version is reported from 8 bytes
    // alone, before the length is judged, while a truncated blob counts as corrupt even if its
    // hash is foreign.
    for (const auto& c : cases) EXPECT_EQ(result_index(st::parse_state(c.bytes, HASH)), c.result) << c.what;

    auto version = st::parse_state(header(2, 0, 0, 8), HASH);
    EXPECT_EQ(std::get<st::parse::OtherVersion>(version).version, 2u);
    // 28 bytes end right after L1, with no L2 field at all. That is accepted and read as an empty
    // persisted section.
    auto minimal = st::deserialize_state(header(1, HASH, 0, 28), HASH);
    ASSERT_TRUE(minimal);
    EXPECT_TRUE(minimal->parameters.empty());
    EXPECT_FALSE(minimal->extra);
    EXPECT_TRUE(minimal->persisted.empty());
    EXPECT_EQ(st::deserialize_state(l1_three, HASH)->extra, (Bytes{0, 0, 0}));
}

// Every prefix of a valid blob: refused (tree untouched) except where the blob may end
// early by design, inside or right before the L2 field.
TEST(StateBlob, EveryTruncationIsRefusedWithoutPartialApply) {
    params::ProParams source;
    make_distinct(source);
    const uint8_t extra[] = {5, 6, 7, 8};
    const auto values = source.collect_values();
    const auto persisted = source.serialize_persist();
    const Bytes blob = st::serialize_state(HASH, values.ids, values.values, extra, persisted);
    // L2 follows the 20-byte header, 12 bytes for each entry, the 8-byte L1 and the four extra
    // bytes.
    const size_t l2_at = 20 + 12 * values.ids.size() + 8 + sizeof extra;

    params::ProParams target;
    // Taken once before the loop, so a change made by any refused prefix also fails the comparison
    // at that length.
    const auto untouched_values = target.collect_values().values;
    const auto untouched_persist = target.serialize_persist();
    // Corrupt prefixes print a line each, which would flood the test log. The text is collected
    // and dropped after the loop.
    testing::internal::CaptureStderr();
    for (size_t len = 0; len < blob.size(); ++len) {
        const std::span<const uint8_t> prefix(blob.data(), len);
        // Below 8 bytes there is no complete magic and version. A blob cut before or inside L2
        // counts as one without persisted data. Once L2 is complete it promises bytes that the
        // prefix lacks, so the result is corrupt again.
        const int expected = len < 8 ? NOT_A_BLOB : (len >= l2_at && len < l2_at + 8) ? OK : CORRUPT;
        ASSERT_EQ(result_index(st::parse_state(prefix, HASH)), expected) << len;
        // Restoring an accepted prefix would change the target, and the comparisons for all longer
        // prefixes would then fail.
        if (expected == OK) continue;
        EXPECT_FALSE(norve_core::host_state::restore(target, prefix, HASH).has_value()) << len;
        ASSERT_EQ(target.collect_values().values, untouched_values) << len;
        ASSERT_EQ(target.serialize_persist(), untouched_persist) << len;
    }
    testing::internal::GetCapturedStderr();
}

TEST(StateField, ReadsRefuseShortAndInvalidFields) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    // A string field is a 4-byte little-endian length followed by that many bytes of UTF-8. The
    // length counts bytes, not characters: C3 A9 is one character with length 2.
    const Case cases[] = {
        {"length 10, 6 bytes left", {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'}, false},
        {"bytes FF FE", {2, 0, 0, 0, 0xFF, 0xFE}, false},
        {"three bytes", {1, 0, 0}, false},
        {"empty text", {0, 0, 0, 0}, true},
        {"UTF-8 text", {2, 0, 0, 0, 0xC3, 0xA9}, true},
    };
    for (const auto& c : cases) {
        cs::StateCursor cursor(c.bytes);
        EXPECT_EQ(cs::StateField::read_string(cursor).has_value(), c.ok) << c.what;
    }
    const Bytes three = {1, 2, 3};
    cs::StateCursor cursor(three);
    EXPECT_FALSE(cs::StateField::read_u32(cursor));
    EXPECT_FALSE(cursor.read_bytes(4));
    // Both refused reads wanted four bytes and found three. Neither may consume anything, so the
    // cursor still stands at the start.
    EXPECT_EQ(cursor.position(), 0u);
    Bytes minus_one;
    // The explicit int32_t selects the signed form of the field; -1 has all bits set, so a sign
    // lost on the way back would show as a large positive number.
    cs::StateField::write_field(minus_one, int32_t(-1));
    cs::StateCursor signed_cursor(minus_one);
    EXPECT_EQ(cs::StateField::read_i32(signed_cursor), -1);
}

}  // namespace

// Persisted non-parameter fields: the block's layout and sizes, and what loading applies.
#include "params.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <variant>

#include "support/deadline.hpp"

namespace {

namespace cs = norve_core::custom_state;

// Reads a little-endian word, so the bytes 7, 0, 0, 0 give 7. Each byte is widened before its
// shift, since a byte of 128 or more shifted by 24 would not fit a signed int. The caller must
// make sure four bytes exist at that offset.
uint32_t u32_at(const cs::Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The count is written as given and not checked against the entries, which lets a test build a
// block that announces more or fewer than it holds.
cs::Bytes block(std::initializer_list<std::pair<std::string, cs::Bytes>> entries, uint32_t count) {
    cs::Bytes out;
    cs::BlockWriter writer(out, count);
    for (const auto& [key, payload] : entries) {
        // Only the key is passed here; the payload is appended straight to the output afterwards.
        // Its length is therefore known only later, and finish must run before the bytes are used.
        writer.begin_entry(key);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    writer.finish();
    return out;
}

// A text field is a four-byte length followed by the text, so "user:x" takes 10 bytes and an empty
// text takes 4.
cs::Bytes text_field(std::string_view text) {
    cs::Bytes out;
    cs::StateField::write_field(out, text);
    return out;
}

TEST(PersistedFields, NewTreeBlockIs897Bytes) {
    params::ProParams tree;
    const auto bytes = tree.serialize_persist();
    // The count and the six entries before the pedals take 105 bytes, and eight pedal slots of 99
    // bytes add 792, which makes 897.
    ASSERT_EQ(bytes.size(), 897u);
    EXPECT_EQ(u32_at(bytes, 0), 14u);
    EXPECT_EQ(u32_at(bytes, 4), 7u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 15), "ir_left");
    EXPECT_EQ(u32_at(bytes, 15), 4u);  // payload: one empty text field
    // Each pedal slot is 99 bytes: key "pedal_N" (11), length (4), its 84-byte block.
    const size_t pedal0 = 4 + 19 + 20 + 18 + 11 + 16 + 17;
    // The three words are the key's length, the payload's length after the 4 + 7 key bytes, and,
    // four bytes further on, the nested block's own entry count.
    EXPECT_EQ(u32_at(bytes, pedal0), 7u);
    EXPECT_EQ(u32_at(bytes, pedal0 + 11), 84u);
    EXPECT_EQ(u32_at(bytes, pedal0 + 15), 6u);
}

TEST(PersistedFields, PresetKeyGrowsTheBlockAndTheGeneration) {
    params::ProParams tree;
    const std::string key = "factory:HB/Crunch";
    tree.preset.set(key);
    EXPECT_EQ(tree.preset.generation(), 1u);
    const auto bytes = tree.serialize_persist();
    EXPECT_EQ(bytes.size(), 897u + key.size());
    // Skips the count, both impulse entries, and the preset's key length and six key letters,
    // which lands on 53. The 17-letter key then gives a payload of 21, its own length word
    // included.
    const size_t preset_length_at = 4 + 19 + 20 + 4 + 6;
    EXPECT_EQ(u32_at(bytes, preset_length_at), key.size() + 4);
}

TEST(PersistedFields, RoundTripRestoresPathsAndKey) {
    params::ProParams source;
    source.ir_left.load("/music/irs/left.wav");
    source.ir_right.load("/music/irs/right.wav");
    source.preset.set("user:Live/Lead");
    params::ProParams target;
    target.load_persist(source.serialize_persist());
    // The paths are readable at once, without waiting for the loader thread.
    EXPECT_EQ(target.ir_left.path(), "/music/irs/left.wav");
    EXPECT_EQ(target.ir_right.path(), "/music/irs/right.wav");
    EXPECT_EQ(target.preset.get(), "user:Live/Lead");
    EXPECT_EQ(target.preset.generation(), 1u);
    EXPECT_EQ(target.serialize_persist(), source.serialize_persist());
}

TEST(PersistedFields, DamagedBlocksApplyWhatCameBeforeTheDamage) {
    struct Case {
        const char* what;
        cs::Bytes bytes;
        std::string left, right, key;
        uint64_t generation;
    };
    cs::Bytes truncated_preset = text_field("user:x");
    // Cutting the text before it is wrapped keeps the entry's own length correct: it holds 8
    // bytes, but the text inside announces 6 letters and only 4 follow. The field is still
    // applied, as an empty key with the generation raised to 1.
    truncated_preset.resize(truncated_preset.size() - 2);
    cs::Bytes three = block({{"ir_left", text_field("/a.wav")}, {"ir_right", text_field("/b.wav")},
                             {"preset", text_field("factory:SC/Clean")}}, 14);
    // A count of 0 hides the entry behind it, and a count that is too high still applies the
    // entries present. An unknown key is skipped by its length, so the preset after it loads.
    const Case cases[] = {
        {"empty", {}, "", "", "", 0},
        {"three bytes", {1, 0, 0}, "", "", "", 0},
        {"count 0", block({{"ir_left", text_field("/a.wav")}}, 0), "", "", "", 0},
        {"truncated preset value", block({{"preset", truncated_preset}}, 1), "", "", "", 1},
        {"count 14, three entries", three, "/a.wav", "/b.wav", "factory:SC/Clean", 1},
        {"foreign key in the middle",
         block({{"ir_left", text_field("/a.wav")}, {"colour", text_field("red")}, {"preset", text_field("k")}}, 3),
         "/a.wav", "", "k", 1},
        {"payload length past the end",
         [] {
             auto b = block({{"ir_left", text_field("/a.wav")}, {"preset", text_field("k")}}, 2);
             // Cutting after the block is finished leaves the last entry announcing 5 bytes with
             // only 4 there. That entry is dropped whole, so the generation stays 0, unlike in the
             // truncated value case.
             b.resize(b.size() - 1);
             return b;
         }(),
         "/a.wav", "", "", 0},
    };
    for (const auto& c : cases) {
        params::ProParams tree;
        tree.load_persist(c.bytes);
        EXPECT_EQ(tree.ir_left.path(), c.left) << c.what;
        EXPECT_EQ(tree.ir_right.path(), c.right) << c.what;
        EXPECT_EQ(tree.preset.get(), c.key) << c.what;
        EXPECT_EQ(tree.preset.generation(), c.generation) << c.what;
    }
}

TEST(PersistedFields, SamePathDoesNotReload) {
    params::ProParams tree;
    tree.ir_left.load("/irs/a.wav");
    // The loader thread's result also counts as a change: let it arrive first.
    test_support::wait_until("the impulse's load to settle",
                             [&] { return !std::holds_alternative<ir::Loading>(tree.ir_left.selection().state); });
    const auto before = tree.ir_left.change_counter();
    tree.load_persist(block({{"ir_left", text_field("/irs/a.wav")}}, 1));
    EXPECT_EQ(tree.ir_left.change_counter(), before);
    tree.load_persist(block({{"ir_left", text_field("/irs/b.wav")}}, 1));
    // Only an increase is required, because the loader thread's result may already have added a
    // second change.
    EXPECT_GT(tree.ir_left.change_counter(), before);
}

TEST(SelectIr, ValidPathChangesOnlyItsSide) {
    params::ProParams tree;
    EXPECT_FALSE(tree.select_ir(1, "/irs/right.wav").has_value());
    EXPECT_EQ(tree.ir_right.path(), "/irs/right.wav");
    EXPECT_EQ(tree.ir_left.path(), "");
    // The byte 0xff never occurs in UTF-8. The refusal comes back as a message, where success
    // gives an empty optional, and the left path stays as it was.
    EXPECT_EQ(tree.select_ir(0, std::string("/irs/\xff.wav")), "The selected path is not valid Unicode.");
    EXPECT_EQ(tree.ir_left.path(), "");
}

}  // namespace

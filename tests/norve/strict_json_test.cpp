// The strict JSON reader: what parse() refuses, how a field table reads an object (exact
// integer kinds, nulls, unknown keys) and the writer's key order.
#include <gtest/gtest.h>

#include <string>

#include "norve/utils/strict_json.hpp"

namespace {

namespace sj = norve_utils::strict_json;

// The text must hold exactly one value, with nothing but whitespace around it. A repeated key is
// refused within one object at any depth, and nesting may go 64 levels deep but not 65.
TEST(StrictJson, Parse) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // The text with a NUL is given its length, 11, because a string built from the bare literal
    // would end at the NUL and be refused merely for being cut short. In the next one, 0x28 cannot
    // continue the UTF-8 sequence that 0xc3 starts.
    const Case cases[] = {
        {R"({"a":1,"b":[true,null,"x"]})", true},
        {" \n{\"a\":1}\t ", true},
        {R"({"a":1,"a":2})", false},
        {R"({"a":{"b":1,"b":1}})", false},
        {R"([{"b":1},{"b":1}])", true},  // the same key in two objects
        {R"({"a":1} x)", false},
        {R"({"a":1}{})", false},
        {std::string("{\"a\":\"x\0y\"}", 11), false},
        {"{\"a\":\"\xc3\x28\"}", false},
        {"{\"a\":\"\xc3\xa9\"}", true},
        {"", false},
        {R"({"a":1,})", false},
        {std::string(64, '[') + std::string(64, ']'), true},
        {std::string(65, '[') + std::string(65, ']'), false},
        {"\"" + std::string(100, '[') + "\"", true},  // brackets inside a string are no nesting
    };
    for (const auto& c : cases) EXPECT_EQ(sj::parse(c.text, 4096).has_value(), c.accepted) << c.text;
}

TEST(StrictJson, ParseByteBound) {
    const std::string text = "\"" + std::string(4094, 'x') + "\"";  // 4096 bytes
    EXPECT_TRUE(sj::parse(text, 4096));
    // Whitespace after a value is otherwise accepted, so only the length, now 4097 bytes, can be
    // the reason for this refusal.
    EXPECT_FALSE(sj::parse(text + " ", 4096));
}

TEST(StrictJson, IntegerKindsAreExact) {
    struct Case {
        std::string_view value;
        sj::Kind kind;
        bool accepted;
    };
    // The spelling counts as well as the value: 1.0 and 1e2 are whole numbers within the range of
    // u8, yet are refused. Kind::any takes an array but not null.
    const Case cases[] = {
        {"255", sj::Kind::u8, true},
        {"256", sj::Kind::u8, false},
        {"1.0", sj::Kind::u8, false},
        {"1e2", sj::Kind::u8, false},
        {"-0", sj::Kind::u8, false},
        {"-1", sj::Kind::u32, false},
        {"\"1\"", sj::Kind::u32, false},
        {"4294967295", sj::Kind::u32, true},
        {"4294967296", sj::Kind::u32, false},
        {"18446744073709551615", sj::Kind::u64, true},
        {"18446744073709551616", sj::Kind::u64, false},
        {"true", sj::Kind::u64, false},
        {"2.5", sj::Kind::number, true},
        {"-3", sj::Kind::number, true},
        {"[]", sj::Kind::any, true},
        {"null", sj::Kind::any, false},
    };
    for (const auto& c : cases) {
        const auto value = sj::parse(c.value, 64);
        // Every text here is valid JSON, even 2^64, which fits no u64, so a refusal below comes
        // from is_kind alone.
        ASSERT_TRUE(value) << c.value;
        EXPECT_EQ(sj::is_kind(*value, c.kind), c.accepted) << c.value;
    }
}

TEST(StrictJson, ReadObjectByTable) {
    // The first flag makes a key required, the second lets it be null: "count" may be missing or
    // null, while "flag" may be missing but not null.
    constexpr sj::Field fields[] = {
        {"name", sj::Kind::string, true, false},
        {"count", sj::Kind::u32, false, true},
        {"flag", sj::Kind::boolean, false, false},
    };
    struct Case {
        std::string_view text;
        sj::Unknown unknown;
        bool accepted;
        bool count_present;
    };
    // Unknown::skip forgives only keys outside the table; a wrong kind or a missing required key
    // still fails the whole read.
    const Case cases[] = {
        {R"({"name":"a","count":3,"flag":true})", sj::Unknown::refuse, true, true},
        {R"({"flag":false,"name":"a"})", sj::Unknown::refuse, true, false},
        {R"({"name":"a","count":null})", sj::Unknown::refuse, true, false},
        {R"({"name":"a","flag":null})", sj::Unknown::refuse, false, false},
        {R"({"count":3})", sj::Unknown::skip, false, false},
        {R"({"name":null})", sj::Unknown::skip, false, false},
        {R"({"name":"a","extra":{"deep":[1]}})", sj::Unknown::skip, true, false},
        {R"({"name":"a","extra":1})", sj::Unknown::refuse, false, false},
        {R"({"name":"a","count":1.5})", sj::Unknown::skip, false, false},
        {R"(["name","a"])", sj::Unknown::skip, false, false},
    };
    for (const auto& c : cases) {
        const auto value = sj::parse(c.text, 4096);
        ASSERT_TRUE(value) << c.text;
        const auto read = sj::read_object(*value, fields, c.unknown);
        ASSERT_EQ(read.has_value(), c.accepted) << c.text;
        if (read) {
            // Slots follow the table's order, not the text's, so index 1 is "count"; an accepted
            // null leaves a null pointer, just as a missing key does.
            EXPECT_EQ((*read)[1] != nullptr, c.count_present) << c.text;
        }
    }
}

TEST(StrictJson, WriterKeepsTheGivenOrder) {
    const std::pair<std::string_view, sj::Json> members[] = {
        {"zeta", 1u}, {"alpha", nullptr}, {"mid", "t\"x"}, {"bad", std::string("a\xff")}};
    // Sorted keys would put "alpha" first. The byte 0xff, which is not UTF-8, comes out as U+FFFD
    // (ef bf bd) instead of failing the write.
    EXPECT_EQ(sj::write_object(members), "{\"zeta\":1,\"alpha\":null,\"mid\":\"t\\\"x\",\"bad\":\"a\xef\xbf\xbd\"}");
}

}  // namespace

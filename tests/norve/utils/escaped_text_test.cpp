// The escaped form of keys, names, paths and messages: one line whatever the text holds, and
// every byte string read back exactly.
#include "norve/utils/escaped_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace escaped_text = norve_utils::escaped_text;
using namespace std::string_literals;

TEST(EscapedText, WritesWhatWouldBreakALineOrIsNoUtf8AsEscapes) {
    struct Case { std::string text, escaped; };
    const Case cases[] = {
        {"user:Live/Crunch.norvepreset", "user:Live/Crunch.norvepreset"},
        {"Caf\xc3\xa9 50% \xe2\x80\xa8", "Caf\xc3\xa9 50% \xe2\x80\xa8"},  // UTF-8 as it stands
        {"Tab\there", "Tab\\there"},
        {"Line\nbreak\r", "Line\\nbreak\\r"},
        {"back\\slash", "back\\\\slash"},
        {"esc\x1b[2J del\x7f nul"s + '\0', "esc\\u{1b}[2J del\\u{7f} nul\\u{0}"},  // by code, as errors write them
        {"c1 \xc2\x9b \xc2\xa0", "c1 \\u{9b} \xc2\xa0"},                 // CSI escaped, no-break space kept
        {"quote \"", "quote \""},                                         // a quote only in a quoted message
        {"Caf\xe9", "Caf\\xe9"},                                          // Latin-1, not UTF-8
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},  // overlong, surrogate, too high
        {"cut \xe2\x82", "cut \\xe2\\x82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped_text::escape(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(escaped_text::unescape(c.escaped), c.text) << c.escaped;
    }
}

TEST(EscapedText, EveryByteStringComesBackExactly) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    for (const std::string& text : {all, all + all.substr(0x80), std::string("\xf0\x9f\x8e\xb8\xf0\x9f")}) {
        const std::string escaped = escaped_text::escape(text);
        EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos);
        EXPECT_EQ(escaped_text::unescape(escaped), text);
    }
}

TEST(EscapedText, ABackslashThatStartsNoEscapeIsNoEscapedText) {
    for (const std::string text : {"back\\slash", "end\\", "\\x4", "\\xg0", "\\T", "\\u1b", "\\u{1b", "\\u{}", "\\u{g}",
                                   "\\u{0000041}", "\\u{d800}", "\\u{110000}", "\\\""})
        EXPECT_EQ(escaped_text::unescape(text), std::nullopt) << text;
    EXPECT_EQ(escaped_text::unescape("\\xE9\\x41"), "\xe9" "A");  // either letter case
    // A code names any character, in either letter case; the old byte form of a control
    // character still reads.
    EXPECT_EQ(escaped_text::unescape("\\u{1B}\\u{41}\\u{e9}\\u{20ac}\\u{1f3b8}\\x1b"),
              "\x1b" "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\x1b");
}

// An error's message: the listing's escapes, a double quote escaped too, between quotes.
TEST(EscapedText, QuotedMessages) {
    struct Case { std::string text, quoted; };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"x\ny\tz\r", "\"x\\ny\\tz\\r\""},
        {"bell\x07 esc\x1b c1\xc2\x9b", "\"bell\\u{7} esc\\u{1b} c1\\u{9b}\""},
        {"Caf\xe9", "\"Caf\\xe9\""},
    };
    for (const auto& c : cases) EXPECT_EQ(escaped_text::quoted(c.text), c.quoted) << c.quoted;
}

}  // namespace

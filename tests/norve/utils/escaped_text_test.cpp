// The escaped form of keys and names in a listing: one line whatever the text holds, and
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
        {"esc\x1b[2J del\x7f nul"s + '\0', "esc\\x1b[2J del\\x7f nul\\x00"},
        {"c1 \xc2\x9b \xc2\xa0", "c1 \\xc2\\x9b \xc2\xa0"},              // CSI escaped, no-break space kept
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
    for (const std::string text : {"back\\slash", "end\\", "\\x4", "\\xg0", "\\u{41}", "\\T"})
        EXPECT_EQ(escaped_text::unescape(text), std::nullopt) << text;
    EXPECT_EQ(escaped_text::unescape("\\xE9\\x41"), "\xe9" "A");  // either letter case
}

}  // namespace

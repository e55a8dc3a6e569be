// The walkthrough command's flags: order, repeats, values, and the errors of each.
#include "commands/walkthrough_flags.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using commands::NumberError;
using commands::ToolError;
using walkthrough::Options;

// The tests compare this text character by character, alone and as the tail of each unknown-flag
// message, so any change to the command's usage line has to be repeated here.
const std::string USAGE =
    "walkthrough <timeline.json> <di.wav> <output directory> [--start seconds] [--end seconds] [--scale factor] "
    "[--fps frames] [--audio-only]";

TEST(WalkthroughFlags, ParseTable) {
    // The alternative held in expected picks the check: Options for a successful parse, a string
    // for an error of kind Message, a NumberError for one of kind NumberFormat.
    struct Case {
        std::vector<std::string> flags;
        std::variant<Options, std::string, NumberError> expected;
    };
    // A repeated flag keeps its last value, so 30 then 24 gives 24. A flag at the end without its
    // value yields the bare usage line. 4294967296 is 2^32, one more than 32 unsigned bits can
    // hold.
    const Case cases[] = {
        {{}, Options{}},
        {{"--audio-only", "--fps", "30", "--fps", "24"}, Options{.end = {}, .fps = 24, .audio_only = true}},
        {{"--end", "4.5", "--start", "0.5", "--scale", "1"}, Options{.end = 4.5, .start = 0.5, .scale = 1.0f}},
        {{"--fps", "+25"}, Options{.end = {}, .fps = 25}},
        {{"--fps"}, USAGE},
        {{"--audio-only", "--start"}, USAGE},
        {{"--speed", "2"}, "Unknown walkthrough flag --speed; " + USAGE},
        {{"--audio-only", "extra"}, "Unknown walkthrough flag extra; " + USAGE},
        {{"--fps", "-1"}, NumberError::InvalidCharacter},
        {{"--fps", "4294967296"}, NumberError::TooLarge},
        {{"--start", ""}, NumberError::Empty},
        {{"--scale", "two"}, NumberError::InvalidCharacter},
    };
    for (const auto& c : cases) {
        const auto got = commands::parse_walkthrough_flags(c.flags);
        // Only the first flag labels a failure, so rows that start with the same flag print the
        // same label.
        const std::string what = c.flags.empty() ? "(none)" : c.flags[0];
        if (const auto* options = std::get_if<Options>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<Options>(got)) << what;
            EXPECT_EQ(std::get<Options>(got), *options) << what;
            continue;
        }
        // ASSERT leaves the test here, because std::get on the wrong alternative would throw.
        ASSERT_TRUE(std::holds_alternative<ToolError>(got)) << what;
        const auto& error = std::get<ToolError>(got);
        if (const auto* message = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(error.kind, ToolError::Kind::Message) << what;
            EXPECT_EQ(error.message, *message) << what;
        } else {
            EXPECT_EQ(error.kind, ToolError::Kind::NumberFormat) << what;
            EXPECT_EQ(error.number, std::get<NumberError>(c.expected)) << what;
        }
    }
}

// Flags are read before the timeline: a bad one is reported even when no file exists.
TEST(WalkthroughFlags, TheCommandReportsAFlagErrorBeforeReadingAnything) {
    std::ostringstream out, err;
    const int status = commands::run({"walkthrough", "none.json", "none.wav", "out", "--speed", "2"}, out, err,
                                     [] { return 99; });
    EXPECT_EQ(status, 1);
    // The whole error stream is compared, so an extra complaint about the files named above would
    // fail the test.
    EXPECT_EQ(err.str(), "Error: \"Unknown walkthrough flag --speed; " + USAGE + "\"\n");
}

}  // namespace

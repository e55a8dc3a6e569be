// Number texts of the tools: fixed decimals, signs, the special values and shortest forms.
#include "commands/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using commands::Point;
using commands::Sign;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Sign::Always puts a plus on zero and on positive infinity too, while NaN stays unsigned under
// either setting. Sign::Negative marks only values below zero.
TEST(NumberText, FixedDecimals) {
    struct Case { double value; int decimals; Sign sign; const char* text; };
    // 1234.5 is held exactly in binary, so at 0 decimals it is a true tie: it goes to the even
    // 1234, where rounding half away from zero would give 1235.
    const Case cases[] = {
        {1.0, 4, Sign::Negative, "1.0000"},     {-0.12345, 4, Sign::Negative, "-0.1235"},
        {0.5, 2, Sign::Always, "+0.50"},        {0.0, 2, Sign::Always, "+0.00"},
        {-6.0206, 1, Sign::Always, "-6.0"},     {1234.5, 0, Sign::Negative, "1234"},
        {NaN, 2, Sign::Negative, "NaN"},        {NaN, 2, Sign::Always, "NaN"},
        {INF, 2, Sign::Negative, "inf"},        {INF, 2, Sign::Always, "+inf"},
        {-INF, 1, Sign::Always, "-inf"},        {120.0, 0, Sign::Negative, "120"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::fixed(c.value, c.decimals, c.sign), c.text) << c.value;
}

// Point decides only how whole numbers end: 10.0 is "10" when optional, and -1.0 keeps its ".0"
// when always.
TEST(NumberText, ShortestRoundTrip) {
    struct Case { double value; Point point; const char* text; };
    // Small values are spelled out without an exponent: 1e-5 becomes 0.00001.
    const Case cases[] = {
        {-1.0, Point::Always, "-1.0"},  {0.0, Point::Always, "0.0"},    {0.5, Point::Always, "0.5"},
        {3.5, Point::Optional, "3.5"},  {10.0, Point::Optional, "10"},  {0.1, Point::Always, "0.1"},
        {-12.063543201198438, Point::Always, "-12.063543201198438"},  {1e-5, Point::Always, "0.00001"},
        {NaN, Point::Always, "NaN"},    {-INF, Point::Optional, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::shortest(c.value, c.point), c.text) << c.value;
    // f32 values print as the shortest f32, not as their f64 widening.
    EXPECT_EQ(commands::shortest(0.1f, Point::Optional), "0.1");
    // 3.5 and 5 are exact in both widths, so these rows check the point rule for floats, not the
    // digit search.
    EXPECT_EQ(commands::shortest(3.5f, Point::Optional), "3.5");
    EXPECT_EQ(commands::shortest(5.0f, Point::Always), "5.0");
}

}  // namespace

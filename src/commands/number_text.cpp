/*
 * Formats floating-point values as decimal text; both routes answer NaN and the infinities through
 * special() first, so only finite values reach the formatter.
 */
#include "commands/number_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace commands {

namespace {

// NaN and the infinities, which every format writes the same way; nothing for finite values.
const char* special(double value, Sign sign) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : sign == Sign::Always ? "+inf" : "inf";
    return nullptr;
}

// T stays float or double up to to_chars, which picks digits for that type: 0.1f gives "0.1",
// where widening to double first would give "0.10000000149011612".
template <class T>
std::string shortest_of(T value, Point point) {
    if (const char* s = special(value, Sign::Negative)) return s;
    // Fixed notation gets long: 1e308 alone takes 309 characters.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // A value of 3 comes from to_chars as "3" and leaves as "3.0".
    if (point == Point::Always && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string fixed(double value, int decimals, Sign sign) {
    if (const char* s = special(value, sign)) return s;
    return sign == Sign::Always ? fmt::format("{:+.{}f}", value, decimals) : fmt::format("{:.{}f}", value, decimals);
}

std::string shortest(double value, Point point) { return shortest_of(value, point); }
std::string shortest(float value, Point point) { return shortest_of(value, point); }

}  // namespace commands

/*
 * Appends the leaf pieces of a debug text (quoted strings, floats, enumeration names, scroll
 * deltas) to a string the caller owns. The header's templates walk a message's variants and fields
 * and end in these functions.
 */
#include "ui/debug_text.hpp"

#include <fmt/format.h>

namespace ui::debug {

void write_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Control characters and non-ASCII bytes pass through unchanged.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void write_float(std::string& out, double value) {
    std::string text = fmt::format("{}", value);
    // A point or an e marks text that already reads as a float; the n catches inf and nan. So 3
    // becomes 3.0.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";  // not for inf, nan or 1e+20
    out += text;
}

std::string_view enum_name(ir::Side side) { return side == ir::Side::Left ? "Left" : "Right"; }

std::string_view enum_name(::metronome::Subdivision subdivision) {
    constexpr std::string_view names[] = {"None", "Eighths", "Triplets", "Sixteenths"};
    auto i = static_cast<uint32_t>(subdivision);
    return i < std::size(names) ? names[i] : "Sixteenths";  // stored values above 3 count as 3
}

std::string_view enum_name(norve_gui::ScrollDelta::Unit unit) {
    return unit == norve_gui::ScrollDelta::Unit::Lines ? "Lines" : "Pixels";
}

void write(std::string& out, const norve_gui::ScrollDelta& delta) {
    out += enum_name(delta.unit);
    out += '(';
    write_float(out, delta.x);
    out += ", ";
    write_float(out, delta.y);
    out += ')';
}

}  // namespace ui::debug

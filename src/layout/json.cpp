/*
 * Turns floats into plain decimal text and appends JSON to a string the caller owns. Opening
 * brackets, keys and values all pass through before_value, which decides from first_ and
 * after_key_ whether a comma or line break is due, so the other methods append only their own
 * text. open and close move first_ and depth_ together, one entry per open container. Nothing
 * checks the nesting: begin and end calls must pair up, and a key must be followed by its value.
 */
#include "layout/json.hpp"

#include "norve/core/fail.hpp"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace layout::json {

std::string number(float value) {
    if (!std::isfinite(value)) return "null";
    // The shortest round-trip digits come from the scientific form ("-1.2345e+02"); they
    // are then written out in plain notation. (Fixed notation of to_chars would print a
    // large float's exact integer, 999999995904 for 1e12f, rather than its shortest digits.)
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) norve_core::fail("float notation does not fit its buffer");
    std::string_view sci(buffer, size_t(end - buffer));
    size_t e = sci.find('e');
    bool negative = sci[0] == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars takes a minus sign but no plus, so a '+' is stepped over: "e+02" is read from
    // "02", "e-02" from "-02".
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // The value is 0.<digits> x 10^point.
    int point = exponent + 1;
    std::string out = negative ? "-" : "";
    // Three cases by where the point falls. 0.0924 is "9.24e-02": digits 924, point -1, so "0." +
    // "0" + "924". 5 has one digit and point 1, so "5" + ".0". 52.5 has digits 525 and point 2, so
    // "52" + "." + "5".
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (size_t(point) >= digits.size()) {
        out += digits;
        out.append(size_t(point) - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, size_t(point));
        out += '.';
        out += digits.substr(size_t(point));
    }
    return out;
}

void Writer::newline(int depth) {
    out_ += '\n';
    out_.append(size_t(depth) * 2, ' ');
}

void Writer::before_value() {
    // A value after its key belongs to the same element, so it takes no separator and leaves
    // first_ alone.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (first_.empty()) return;  // the top-level value
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    if (form_ == Form::Indented) newline(depth_);
}

void Writer::open(char bracket) {
    before_value();
    out_ += bracket;
    first_.push_back(true);
    ++depth_;
}

void Writer::close(char bracket) {
    // Read before the pop: an empty container closes on the line it was opened on.
    bool empty = first_.back();
    first_.pop_back();
    --depth_;
    if (form_ == Form::Indented && !empty) newline(depth_);
    out_ += bracket;
}

void Writer::key(std::string_view name) {
    before_value();
    string(name);
    out_ += form_ == Form::Indented ? ": " : ":";
    after_key_ = true;
}

void Writer::value(float v) {
    before_value();
    out_ += number(v);
}

void Writer::value(uint32_t v) {
    before_value();
    out_ += fmt::format("{}", v);
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::value(std::string_view s) {
    before_value();
    string(s);
}

void Writer::string(std::string_view s) {
    out_ += '"';
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (u < 0x20) {
            static constexpr std::array<std::pair<char, char>, 5> SHORT{
                {{'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}}};
            auto it = std::find_if(SHORT.begin(), SHORT.end(), [c](auto p) { return p.first == c; });
            if (it != SHORT.end()) {
                out_ += '\\';
                out_ += it->second;
            } else {
                out_ += fmt::format("\\u{:04x}", u);
            }
        } else {
            out_ += c;
        }
    }
    out_ += '"';
}

}  // namespace layout::json

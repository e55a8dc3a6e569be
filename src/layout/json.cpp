#include "layout/json.hpp"

#include "norve/core/fail.hpp"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace layout::json {

std::string number(float value) {
    if (!std::isfinite(value)) return "null";
    // Fixed notation with no precision is the shortest round-trip digit string in plain
    // form; a whole number then lacks its ".0". -0.0 keeps its sign.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Every float fits: the longest plain forms (the smallest subnormal, FLT_MAX) are under
    // 50 characters.
    if (ec != std::errc{}) norve_core::fail("float notation does not fit its buffer");
    std::string s(buffer, end);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

void Writer::newline(int depth) {
    out_ += '\n';
    out_.append(size_t(depth) * 2, ' ');
}

void Writer::before_value() {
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

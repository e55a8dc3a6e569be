// The JSON writer of the layout files. Their bytes are hashed, so the notation is ours and
// fixed rather than a library's:
// - keys are written in the order they are given;
// - a float is written with the fewest decimal digits that read back as the same 32-bit
//   value, always in plain notation with at least one digit after the point (5.0, 0.0924,
//   -0.0); a value that is not finite is null;
// - unsigned integers in decimal;
// - strings escape only '"', '\\' and the control characters below 0x20; every other byte
//   is written as it is.
// Compact output has no whitespace at all. Indented output puts every key and element on a
// line of its own, two spaces per level, ": " after a key, empty arrays as [], and starts
// at a given depth so an object can continue an enclosing object's indentation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layout::json {

// The plain shortest form of one float, as written in files and messages.
std::string number(float value);

class Writer {
public:
    enum class Form { Compact, Indented };
    Writer(std::string& out, Form form, int depth = 0) : out_(out), form_(form), depth_(depth) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void value(float v);
    void value(uint32_t v);
    void value(std::string_view s);
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(const char* s) { value(std::string_view(s)); }
    void null();

    template <class T>
    void value(const std::optional<T>& v) {
        if (v) value(*v);
        else null();
    }
    template <class T, size_t N>
    void value(const std::array<T, N>& a) {
        begin_array();
        for (const auto& e : a) value(e);
        end_array();
    }
    template <class T>
    void value(const std::vector<T>& a) {
        begin_array();
        for (const auto& e : a) value(e);
        end_array();
    }
    // key(name) then value(v).
    template <class T>
    void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

private:
    void open(char bracket);
    void close(char bracket);
    void before_value();  // the separator and line break that a new element needs
    void string(std::string_view s);  // quoted and escaped
    void newline(int depth);

    std::string& out_;
    Form form_;
    int depth_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace layout::json

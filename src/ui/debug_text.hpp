// The debug text of the editor's message values, from which component ids are built
// ("action.Tab(Amp).AMP"), so it must never change shape: a variant's name, followed, when
// it has fields, by the fields' debug texts in parentheses, separated by ", ". Integers are
// decimal, booleans the words true and false, floats the shortest text that reads back
// (with ".0" when whole), strings and paths in double quotes with '"' and '\' escaped,
// optionals None or Some(x), enumerations their variant names.
//
// A message type opts in by being a std::variant whose alternatives list their fields with
// `auto fields() const { return std::tie(...); }` (fieldless ones leave it out) and by
// specialising VariantNames with its alternatives' names in declaration order; a plain
// record with a name of its own (a named device) declares `debug_name` and fields().
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "ir.hpp"
#include "metronome.hpp"
#include "norve/gui/event.hpp"

namespace ui::debug {

template <class V>
struct VariantNames {};  // specialised: static constexpr std::array<std::string_view, N> names

void write_quoted(std::string& out, std::string_view text);
void write_float(std::string& out, double value);

// Enumerations name themselves through an overload of enum_name: those of other modules
// here, the editor's own beside their type (found by argument-dependent lookup).
std::string_view enum_name(ir::Side side);
std::string_view enum_name(metronome::Subdivision subdivision);
std::string_view enum_name(norve_gui::ScrollDelta::Unit unit);
// "Lines(0.0, -1.0)": the unit, then x and y.
void write(std::string& out, const norve_gui::ScrollDelta& delta);

template <class T>
void write(std::string& out, const T& value);

template <class T>
void write_fields(std::string& out, const T& value) {
    if constexpr (requires { value.fields(); }) {
        auto fields = value.fields();
        if constexpr (std::tuple_size_v<decltype(fields)> > 0) {
            out += '(';
            std::apply(
                [&](const auto&... field) {
                    bool first = true;
                    ((out += first ? "" : ", ", first = false, write(out, field)), ...);
                },
                fields);
            out += ')';
        }
    }
}

template <class T>
void write(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        write_float(out, value);
    } else if constexpr (std::is_enum_v<T>) {
        out += enum_name(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        write_quoted(out, value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        write_quoted(out, value.native());
    } else if constexpr (requires { value.has_value(); *value; }) {
        if (!value) {
            out += "None";
        } else {
            out += "Some(";
            write(out, *value);
            out += ')';
        }
    } else if constexpr (requires { VariantNames<T>::names; }) {
        std::visit(
            [&](const auto& alternative) {
                out += VariantNames<T>::names[value.index()];
                write_fields(out, alternative);
            },
            value);
    } else {
        out += T::debug_name;
        write_fields(out, value);
    }
}

template <class T>
std::string text(const T& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace ui::debug

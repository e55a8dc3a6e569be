// Texts (preset keys, names, paths, messages) written into one line of a listing, a tool's
// closing line or an error: the line holds no tab, line break or terminal control of its
// own, and a file name that is not UTF-8 still names its file exactly. The listings, the
// tools' closing lines and their error messages all escape here, so that a control
// character reads the same in each.
//
// The form: a backslash is written "\\", a tab "\t", a line feed "\n", a carriage return
// "\r", every other control character (C0, DEL and the C1 range) "\u{" with its code in
// lower-case hexadecimal and "}" (ESC is "\u{1b}"), and every byte that is no part of
// well-formed UTF-8 "\x" and two lower-case hexadecimal digits; everything else stands as it
// is. unescape(escape(t)) gives t back for every byte string. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norve_utils::escaped_text {

std::string escape(std::string_view bytes);

// A message as a tool's error shows it: escaped as above, a double quote written "\"" too,
// and the whole between double quotes.
std::string quoted(std::string_view bytes);

// The bytes an escaped text stands for; none when a backslash begins no escape of the form
// above. Upper-case hexadecimal digits are read too, and "\u{...}" takes any character's
// code (at most six digits), not only a control character's.
std::optional<std::string> unescape(std::string_view text);

}  // namespace norve_utils::escaped_text

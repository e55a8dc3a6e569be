// Texts (preset keys, names, paths) written into one line of a listing, and read back when
// a user types them: the line holds no tab or line break of its own, and a file name that
// is not UTF-8 still names its file exactly.
//
// The form: a backslash is written "\\", a tab "\t", a line feed "\n", a carriage return
// "\r", every other control character (C0, DEL and the C1 range) and every byte that is no
// part of well-formed UTF-8 "\x" and two lower-case hexadecimal digits; everything else
// stands as it is. unescape(escape(t)) gives t back for every byte string. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norve_utils::escaped_text {

std::string escape(std::string_view bytes);

// The bytes an escaped text stands for; none when a backslash begins no escape of the form
// above (upper-case hexadecimal digits are read too).
std::optional<std::string> unescape(std::string_view text);

}  // namespace norve_utils::escaped_text

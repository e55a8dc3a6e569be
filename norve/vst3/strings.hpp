// Text at the VST3 boundary: the interfaces carry fixed-size arrays of 8-bit (char8) and
// UTF-16 (TChar) characters. Copies always fit and always end with a terminator; text that
// is too long is cut at a character boundary, never in the middle of a UTF-8 sequence or
// a surrogate pair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"

namespace norve_vst3 {

void copy_ascii(Steinberg::char8* out, size_t capacity, std::string_view text);
void copy_utf16(Steinberg::char16* out, size_t capacity, std::string_view utf8);
// Reads a terminated UTF-16 text of at most max_units code units as UTF-8; unpaired
// surrogates become U+FFFD.
std::string to_utf8(const Steinberg::char16* text, size_t max_units);

}  // namespace norve_vst3

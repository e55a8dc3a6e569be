// SHA-256 of a byte string as 64 lower-case hexadecimal digits: the form in which layout
// fingerprints and font hashes are written and compared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace layout {
std::string sha256_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view text);
}  // namespace layout

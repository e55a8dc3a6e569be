/*
 * Hashes bytes with OpenSSL's one-shot SHA256 and spells the digest in hexadecimal; the text
 * overload passes its bytes on unchanged.
 */
#include "layout/digest.hpp"

#include "norve/core/fail.hpp"

#include <openssl/sha.h>

namespace layout {

std::string sha256_hex(std::span<const uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!SHA256(bytes.data(), bytes.size(), digest)) norve_core::fail("SHA-256 failed");
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char b : digest) {
        // High half first: 0xA3 gives "a", then "3".
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view text) {
    return sha256_hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace layout

// The baked package (assets/artwork/package.bin), embedded with .incbin. cmake/parts/artwork.cmake
// compiles this file only when the package is there, into an object of its own that
// replaces the artwork library's weak, empty package wherever it is linked.
#include "artwork/package.hpp"

extern "C" const uint8_t quorva_artwork_package[], quorva_artwork_package_end[];

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".global quorva_artwork_package\n"
        "quorva_artwork_package:\n"
        ".incbin \"" QUORVA_ARTWORK_PACKAGE "\"\n"
        ".global quorva_artwork_package_end\n"
        "quorva_artwork_package_end:\n"
        ".previous\n");

namespace artwork {

Bytes embedded_package() {
    return {quorva_artwork_package, static_cast<size_t>(quorva_artwork_package_end - quorva_artwork_package)};
}

}  // namespace artwork

// The bake scripts' texts, embedded with .incbin from tools/bake (the folder comes from
// cmake/parts/artwork.cmake, which also rebuilds this file whenever one of them changes).
#include "artwork/sources.hpp"

#include <cstddef>

// The assembler copies the file's bytes into read-only data between two global labels. No zero
// byte is added after them, so the end label is the only mark of the length. .previous returns to
// the section that was active before; without it, whatever the compiler emits next would land in
// .rodata.
#define QUORVA_EMBED_SOURCE(symbol, file)            \
    __asm__(".section .rodata\n"                     \
            ".global " #symbol "\n"                  \
            #symbol ":\n"                            \
            ".incbin \"" QUORVA_BAKE_DIR "/" file "\"\n" \
            ".global " #symbol "_end\n"              \
            #symbol "_end:\n"                        \
            ".previous\n")

QUORVA_EMBED_SOURCE(quorva_bake_scene, "scene.py");
QUORVA_EMBED_SOURCE(quorva_bake_lighting, "lighting.py");
QUORVA_EMBED_SOURCE(quorva_bake_bake, "bake.py");
QUORVA_EMBED_SOURCE(quorva_bake_package, "package.py");

// Declared as arrays so that each name stands for its label's address; declared as pointers, the
// script's first bytes would be read as an address.
extern "C" const char quorva_bake_scene[], quorva_bake_scene_end[];
extern "C" const char quorva_bake_lighting[], quorva_bake_lighting_end[];
extern "C" const char quorva_bake_bake[], quorva_bake_bake_end[];
extern "C" const char quorva_bake_package[], quorva_bake_package_end[];

namespace artwork {

namespace {
// The length is the distance between the labels, so an empty script gives an empty view.
std::string_view between(const char* begin, const char* end) {
    return {begin, static_cast<size_t>(end - begin)};
}
}  // namespace

const std::array<Source, 4>& baker_sources() {
    static const std::array<Source, 4> SOURCES{{
        {"scene.py", between(quorva_bake_scene, quorva_bake_scene_end)},
        {"lighting.py", between(quorva_bake_lighting, quorva_bake_lighting_end)},
        {"bake.py", between(quorva_bake_bake, quorva_bake_bake_end)},
        {"package.py", between(quorva_bake_package, quorva_bake_package_end)},
    }};
    return SOURCES;
}

}  // namespace artwork
